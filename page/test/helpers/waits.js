// A wait for something to show polls until it does. The limit only guards
// against a hang: the tests share loaded machines with builds.
export const SLOW = { timeout: 120000 };
