// A W3C WebDriver session over plain HTTP, with the few calls of a
// puppeteer page that the page's tests make: for WebKit, whose
// WebKitWebDriver drives the GTK MiniBrowser, under Xvfb.
'use strict';

const {spawn} = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');

// The key under which WebDriver sends and takes an element's reference.
const kElement = 'element-6066-11e4-a52e-4f735466cecf';
const kKeys = {Tab: '\uE004', Enter: '\uE007', Space: ' '};

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    });
  });
}

function request(port, method, path, body) {
  const data = body === undefined ? null : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const sent = http.request({host: '127.0.0.1', port, method, path,
                               headers: data ? {'Content-Type': 'application/json',
                                                'Content-Length': Buffer.byteLength(data)} : {}},
                              (response) => {
                                const chunks = [];
                                response.on('data', (chunk) => chunks.push(chunk));
                                response.on('end', () => {
                                  const text = Buffer.concat(chunks).toString('utf8');
                                  let parsed;
                                  try {
                                    parsed = JSON.parse(text);
                                  } catch {
                                    reject(new Error(`WebDriver ${method} ${path}: ${response.statusCode} ${text}`));
                                    return;
                                  }
                                  if (response.statusCode >= 400) {
                                    const failed = new Error(`WebDriver ${method} ${path}: ${parsed.value.error}: ` +
                                                             parsed.value.message);
                                    failed.code = parsed.value.error;
                                    reject(failed);
                                  } else {
                                    resolve(parsed.value);
                                  }
                                });
                              });
    sent.on('error', reject);
    if (data) sent.write(data);
    sent.end();
  });
}

// Runs `fn` in the page with `args`, as puppeteer's evaluate does: the
// function's text goes as the script, so that nothing is evaluated from a
// string inside the page, whose policy forbids it.
const evaluateScript = (fn) => `const done = arguments[arguments.length - 1];
  const args = Array.from(arguments).slice(0, -1);
  Promise.resolve().then(() => (${fn.toString()}).apply(null, args))
    .then((value) => done({value: value === undefined ? null : value}), (error) => done({error: String(error)}));`;

class ElementHandle {
  constructor(page, id) {
    this.page = page;
    this.id = id;
  }

  uploadFile(...files) {
    return this.page.command('POST', `/element/${this.id}/value`, {text: files.join('\n')});
  }

  click() {
    return this.page.command('POST', `/element/${this.id}/click`, {});
  }
}

class WebDriverPage {
  constructor(browser) {
    this.browser = browser;
    this.session = browser.session;
    this.keyboard = {press: (key) => this.press(key)};
  }

  // A command to this page's window: the session's current one is made so
  // first. A page of a session that ended (its browser crashed) fails at
  // once with what the engine said then.
  async command(method, path, body) {
    if (this.session !== this.browser.session || this.browser.ended) throw this.browser.endedError(this.session);
    if (this.handle && this.browser.current !== this.handle) {
      await this.browser.command('POST', '/window', {handle: this.handle});
      this.browser.current = this.handle;
    }
    return this.browser.command(method, path, body);
  }

  on() {}  // WebDriver reports no page events; the driver reads them from the page

  async goto(url) {
    await this.command('POST', '/url', {url});
    return null;
  }

  // The page's commands go to the frame that `selector` names, until the
  // window changes.
  async frame(selector) {
    const handle = await this.$(selector);
    if (handle === null) throw new Error(`no ${selector} to go into`);
    await this.command('POST', '/frame', {id: {[kElement]: handle.id}});
  }

  async goBack() {
    await this.command('POST', '/back', {});
    return null;
  }

  async reload() {
    await this.command('POST', '/refresh', {});
    return null;
  }

  async setViewport({width, height}) {
    await this.command('POST', '/window/rect', {width, height});
  }

  async evaluate(fn, ...args) {
    const result = await this.command('POST', '/execute/async', {script: evaluateScript(fn), args});
    if (result.error) throw new Error(`in the page: ${result.error}`);
    return result.value;
  }

  async $(selector) {
    const found = await this.command('POST', '/elements', {using: 'css selector', value: selector});
    if (found.length === 0) return null;
    if (typeof found[0][kElement] !== 'string') {
      throw new Error(`WebDriver found ${selector} but gave no reference under ${kElement}: ${JSON.stringify(found[0])}`);
    }
    return new ElementHandle(this, found[0][kElement]);
  }

  $eval(selector, fn, ...args) {
    return this.evaluate(`(selector, ...rest) => (${fn.toString()})(document.querySelector(selector), ...rest)`,
                         selector, ...args);
  }

  $$eval(selector, fn, ...args) {
    return this.evaluate(`(selector, ...rest) => (${fn.toString()})([...document.querySelectorAll(selector)], ...rest)`,
                         selector, ...args);
  }

  async click(selector) {
    const handle = await this.$(selector);
    if (handle === null) throw new Error(`no ${selector} to click`);
    await handle.click();
  }

  async waitForFunction(fn, {timeout = 30000} = {}, ...args) {
    const give_up = Date.now() + timeout;
    for (;;) {
      const value = await this.evaluate(fn, ...args);
      if (value) return value;
      if (Date.now() > give_up) throw new Error(`waited ${timeout} ms for ${fn.toString().slice(0, 80)}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  waitForSelector(selector, options) {
    return this.waitForFunction((wanted) => document.querySelector(wanted) !== null, options, selector);
  }

  async press(key) {
    const value = kKeys[key] || key;
    await this.command('POST', '/actions', {actions: [{type: 'key', id: 'keyboard',
                                                        actions: [{type: 'keyDown', value}, {type: 'keyUp', value}]}]});
  }

  async screenshot({path}) {
    fs.writeFileSync(path, Buffer.from(await this.command('GET', '/screenshot'), 'base64'));
  }

  // The session's last window stays, blank: without one the session ends.
  // A page of a session that ended has nothing left to close.
  async close() {
    if (this.session !== this.browser.session || this.browser.ended) return;
    const windows = await this.command('GET', '/window/handles');
    if (windows.length > 1) {
      await this.command('DELETE', '/window');
      this.browser.current = null;
    } else {
      await this.goto('about:blank');
    }
    this.browser.open -= 1;
  }
}

// WebKitWebDriver on a free port, under a virtual display of its own, with
// one session of the MiniBrowser; `env` adds to its environment, and
// `script: false` starts it with JavaScript off for its pages.
// The virtual display has no GPU, so WebKit's compositing would draw through
// Mesa's software GL, in threads of the page's web process; one of those
// crashed inside Mesa under load (a core showed it), taking the page with
// it. The web process paints without GL instead, as WebKit does where it has
// no GL at all: the page, its scripts and its layout are the same.
const kPaintWithoutGl = {WEBKIT_DISABLE_COMPOSITING_MODE: '1'};
async function launchWebKit({driver, miniBrowser, env = {}, script = true}) {
  const port = await freePort();
  const child = spawn('xvfb-run', ['--auto-servernum', '--server-args=-screen 0 1280x1024x24', driver, `--port=${port}`],
                      {detached: true, stdio: ['ignore', 'ignore', 'pipe'],
                       env: {...process.env, ...kPaintWithoutGl, ...env}});
  let said = '';
  child.stderr.on('data', (chunk) => {
    said = (said + chunk).slice(-2000);
  });
  const stop = () => {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
  };
  const capabilities = {capabilities: {alwaysMatch: {
    'browserName': 'MiniBrowser',
    'webkitgtk:browserOptions': {binary: miniBrowser, args: ['--automation', ...(script ? [] : ['--enable-javascript=false'])]},
  }}};
  let session = null;
  for (let tries = 0; session === null; ++tries) {
    try {
      session = await request(port, 'POST', '/session', capabilities);
    } catch (error) {
      if (tries > 100 || child.exitCode !== null) {
        stop();
        throw new Error(`WebKitWebDriver did not start a session: ${error.message} ${said}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  const browser = {
    port,
    session: session.sessionId,
    version: session.capabilities.browserVersion,
    open: 0,
    current: null,
    // What the engine said when its session ended under a page (the
    // MiniBrowser crashed, or its page did): each later command of that
    // page fails with these words, and the next page opens a new session.
    ended: null,
    endedError(of) {
      return new Error(`WebKit's session ${of} ended under this page: ${browser.ended || 'a new one was opened since'}`);
    },
    async command(method, path, body) {
      try {
        return await request(port, method, `/session/${browser.session}${path}`, body);
      } catch (error) {
        if (error.code === 'invalid session id' || !(await browser.alive())) {
          browser.ended = browser.ended || error.message + (said ? `; WebKitWebDriver said: ${said.trim()}` : '');
          throw new Error(`WebKit's session ended: ${browser.ended}`);
        }
        throw error;
      }
    },
    // Whether the session still answers.
    async alive() {
      try {
        await request(port, 'GET', `/session/${browser.session}/window/handles`);
        return true;
      } catch {
        return false;
      }
    },
    async renew() {
      await request(port, 'DELETE', `/session/${browser.session}`).catch(() => {});
      said = '';  // what the driver says from now on is of the new session
      const renewed = await request(port, 'POST', '/session', capabilities);
      Object.assign(browser, {session: renewed.sessionId, open: 0, current: null, ended: null});
    },
    // A page takes the session's window when no other page holds it, and a
    // window of its own when one does.
    async newPage() {
      if (browser.ended) await browser.renew();
      const page = new WebDriverPage(browser);
      const windows = await browser.command('GET', '/window/handles');
      if (browser.current === null) await browser.command('POST', '/window', {handle: windows[0]});
      browser.current = windows[0];
      if (browser.open++ > 0) {
        const opened = await browser.command('POST', '/window/new', {type: 'window'});
        page.handle = opened.handle;
      } else {
        page.handle = windows[0];
      }
      return page;
    },
    async close() {
      await request(port, 'DELETE', `/session/${browser.session}`).catch(() => {});
      stop();
    },
  };
  return browser;
}

module.exports = {launchWebKit};
