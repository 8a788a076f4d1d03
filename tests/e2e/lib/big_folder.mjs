// A folder of many empty files (the make-files helper), made before a test file's
// tests and removed after them.
import { before, after } from 'node:test';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { requiredEnv } from './app.mjs';

// Registers the test file's before and after hooks; `folder` is set once the entries exist.
export function bigFolder(prefix, entries) {
  const made = { folder: undefined };
  let root;
  before(async () => {
    // tmpfs when there is one: creating and removing a million entries is much faster there.
    const base = fs.existsSync('/dev/shm') && fs.statSync('/dev/shm').isDirectory() ? '/dev/shm' : os.tmpdir();
    root = fs.mkdtempSync(path.join(base, prefix));
    made.folder = path.join(root, 'docs');
    await promisify(execFile)(requiredEnv('CDM_MAKE_FILES'), [made.folder, String(entries)]);
  });
  after(async () => {
    if (root) {
      const rm = spawn('rm', ['-rf', '--', root], { stdio: 'ignore' });
      await once(rm, 'exit');
    }
  });
  return made;
}
