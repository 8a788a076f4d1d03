// One running app for a test: its own Xvfb, its own WebKitWebDriver and a WebDriver
// session whose browser is the automation build of the app (through a wrapper that
// keeps the app's stderr, pid and exit status). close() ends all of it.
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { endProcess, isAlive, startDriver, startXvfb, tempDir, waitFor, writeAppWrapper } from './processes.mjs';
import { Session } from './webdriver.mjs';

export const APP_ORIGIN = 'brelvanth://localhost';
export const WINDOW_TITLE = 'Brelvanth CDM & Document Intelligence Studio';
export const IDENTIFIER = 'com.taverlund.cdm.studio';

export function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (CTest passes it)`);
  return value;
}

// Removes a test folder; a WebKit child process that is still ending may write into
// it meanwhile, so retry, and never fail a test over its clean-up.
export function removeQuietly(dir) {
  try {
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  } catch { /* left for the system's temporary-file clean-up */ }
}

// env: more environment for the driver and so for the app it starts.
// args: arguments for the app (the automation build's --native-dialogs).
export async function launchApp({ binary = requiredEnv('CDM_APP_AUTOMATION'), home, xvfb, env = {}, args = [] } = {}) {
  const dir = tempDir('cdm-e2e-');
  // Tests may still read the app's stderr and exit status after close(); the folder
  // goes when the test process ends.
  process.once('exit', () => removeQuietly(dir));
  const profile = home ?? path.join(dir, 'home');
  fs.mkdirSync(profile, { recursive: true });
  const ownXvfb = !xvfb;
  const x = xvfb ?? await startXvfb();
  const app = writeAppWrapper(dir, binary);
  let driver;
  let session;
  const cleanup = async () => {
    if (session) await session.delete();
    const pid = app.pid();
    if (pid && isAlive(pid)) {
      // The session's end closes the window; give the app a moment, then end it.
      await waitFor(() => !isAlive(pid), { timeout: 3000, what: 'app exit' }).catch(() => {
        try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
      });
    }
    if (driver) await driver.stop();
    if (ownXvfb) await x.stop();
  };
  try {
    driver = await startDriver({
      display: x.display,
      env: {
        XDG_DATA_HOME: path.join(profile, 'data'),
        XDG_CACHE_HOME: path.join(profile, 'cache'),
        XDG_CONFIG_HOME: path.join(profile, 'config'),
        ...env,
      },
    });
    session = await Session.create(driver.url, {
      'webkitgtk:browserOptions': { binary: app.wrapper, args },
    });
    await session.setTimeouts({ script: 120000, pageLoad: 30000 });
    // The page is loaded by the app itself; wait until its document is complete (a web
    // process that ended as it loaded answers nothing until the page is loaded again).
    await waitFor(async () => {
      try {
        return (await session.execute('return document.readyState')) === 'complete';
      } catch {
        return false;
      }
    }, { what: 'the page to load' });
  } catch (e) {
    await cleanup();
    throw new Error(`${e.message}\napp stderr: ${app.stderr()}\ndriver stderr: ${driver ? driver.stderr() : ''}`);
  }
  return { session, app, display: x.display, dir, profile, close: cleanup };
}

export { sleep };
