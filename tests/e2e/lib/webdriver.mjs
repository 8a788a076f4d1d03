// The W3C WebDriver web element identifier.
export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// A small W3C WebDriver client over fetch, enough to drive the app's web view.
export class WebDriverError extends Error {}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities) {
    const value = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    return new Session(base, value.sessionId);
  }

  cmd(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  // Runs a function body in the page; a returned promise is awaited.
  execute(script, ...args) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  setTimeouts(t) { return this.cmd('POST', '/timeouts', t); }
  navigate(url) { return this.cmd('POST', '/url', { url }); }
  url() { return this.cmd('GET', '/url'); }
  title() { return this.cmd('GET', '/title'); }
  async screenshot() { return Buffer.from(await this.cmd('GET', '/screenshot'), 'base64'); }
  async findElement(css) {
    const v = await this.cmd('POST', '/element', { using: 'css selector', value: css });
    return v[ELEMENT];
  }
  switchToFrame(id) { return this.cmd('POST', '/frame', { id }); }
  switchToParent() { return this.cmd('POST', '/frame/parent', {}); }
  performActions(actions) { return this.cmd('POST', '/actions', { actions }); }
  async delete() {
    try { await request(this.base, 'DELETE', `/session/${this.id}`); } catch { /* already gone */ }
  }
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let json;
  try { json = JSON.parse(text); } catch { throw new WebDriverError(`${method} ${path}: ${response.status} ${text}`); }
  if (!response.ok) {
    const v = json.value || {};
    throw new WebDriverError(`${method} ${path}: ${v.error || response.status}: ${v.message || text}`);
  }
  return json.value;
}
