// Builds the page once for every browser test file (or takes the test script's
// build) and serves it on 127.0.0.1; the files learn the address through
// inject('pageUrl').
import { builtPage } from '../helpers/pageBuild.js';
import { serveDirectory } from './staticServer.js';

export default async function setup({ provide }) {
  const page = await builtPage();
  const server = await serveDirectory(page.dir);
  provide('pageUrl', server.url);
  return async () => {
    await server.close();
    page.remove();
  };
}
