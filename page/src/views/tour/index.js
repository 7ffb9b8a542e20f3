export { startTour } from './startTour.js';
export { TOUR_STEPS, TOUR_SEEN_KEY, isTourSeen, markTourSeen } from './tourSteps.js';
