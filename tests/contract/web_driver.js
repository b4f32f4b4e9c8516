// The user's part on the web desktop, in the page: DOM events dispatched on the page's own
// elements, as the browser dispatches them for a user's mouse, keyboard and drags. Synthetic
// events have no default actions, so where the contract needs one (a character typed into a field,
// a slider's step, a scroll bar's move) it is played here after the page's listeners had their
// chance to cancel it, through the browser's own editing where it has one. web_driver.cpp calls
// in here; runs inside the test program's script, after the page's (page.js).
var kelvaroDriver = (() => {
  'use strict';

  // The page's double-click rule: a second press this soon and this near the first.
  const kDoubleClickMs = 500;
  const kDoubleClickSlop = 4;
  // A box still up this long after the user's key has ignored it.
  const kBoxPatienceMs = 3000;

  // Bumped at the end of each test: what a test armed and never used cannot act on a later one.
  let generation = 0;
  let disarmBox = null;
  // The element that asked for the pointer while a button is down: the browser sends it the
  // pointer's events until the button comes up, wherever the pointer is.
  let captor = null;
  let held = 0;  // the buttons down, as PointerEvent.buttons counts them
  const lastPress = new WeakMap();  // canvas -> { button, time, x, y }
  const mouseSuppressed = new WeakMap();  // canvas -> whether its pointerdown was cancelled

  const gadgetSelectors = {
    2: '.kv-window[data-window="0"] .kv-combo input',
    4: '.kv-window[data-window="1"] .kv-slider',
    5: '.kv-window[data-window="1"] .kv-toggle',
    6: '.kv-window[data-window="1"] .kv-text',
  };
  const canvasOf = (gadget) => document.querySelector('.kv-canvas[data-gadget="' + gadget + '"]');
  const gadgetOf = (gadget) => document.querySelector(gadgetSelectors[gadget] || ':not(*)');
  const scrollBarOf = (handle) => document.querySelector('.kv-scrollbar[data-scrollbar="' + handle + '"]');
  const clientOf = (window) => document.querySelector('.kv-window[data-window="' + window + '"] .kv-client');

  // A point of an element's own coordinates in the viewport's; half a pixel in, so that the
  // pixel the page finds under it is that one whatever fraction the layout left. A point the
  // viewport does not show is first scrolled into it, as a user scrolls a page that is taller
  // than the browser's window.
  function pointIn(element, x, y) {
    const at = () => {
      const box = element.getBoundingClientRect();
      return { x: box.left + x + 0.5, y: box.top + y + 0.5 };
    };
    const point = at();
    const margin = 8;
    const beyond = (value, size) => value < 0 ? value - margin : value >= size ? value - size + margin : 0;
    const dx = beyond(point.x, document.documentElement.clientWidth);
    const dy = beyond(point.y, document.documentElement.clientHeight);
    if (dx === 0 && dy === 0) return point;
    window.scrollBy(dx, dy);
    return at();
  }
  function centreOf(element) {
    const box = element.getBoundingClientRect();
    return pointIn(element, Math.floor(box.width / 2), Math.floor(box.height / 2));
  }
  const elementAt = (at) => document.elementFromPoint(at.x, at.y) || document.documentElement;

  function mouseInit(at, button, buttons, modifiers) {
    return {
      bubbles: true, cancelable: true, composed: true, view: window,
      clientX: at.x, clientY: at.y, screenX: at.x + window.screenX, screenY: at.y + window.screenY,
      button, buttons, detail: 1,
      ctrlKey: !!(modifiers && modifiers.ctrl), shiftKey: !!(modifiers && modifiers.shift),
      altKey: false, metaKey: false,
    };
  }
  function pointerInit(at, button, buttons) {
    return Object.assign(mouseInit(at, button, buttons), {
      pointerId: 1, pointerType: 'mouse', isPrimary: true, width: 1, height: 1,
      pressure: buttons ? 0.5 : 0,
    });
  }
  const fire = (target, event) => { target.dispatchEvent(event); return event; };

  // --- The mouse ------------------------------------------------------------------------------
  function hover(element, at) {
    const point = at || centreOf(element);
    for (const type of ['pointerover', 'pointerenter']) {
      fire(element, new PointerEvent(type, Object.assign(pointerInit(point, -1, 0), { bubbles: type !== 'pointerenter' })));
    }
    for (const type of ['mouseover', 'mouseenter']) {
      fire(element, new MouseEvent(type, Object.assign(mouseInit(point, 0, 0), { bubbles: type !== 'mouseenter' })));
    }
    fire(element, new PointerEvent('pointermove', pointerInit(point, -1, 0)));
    fire(element, new MouseEvent('mousemove', mouseInit(point, 0, 0)));
  }

  // A press where the page's listeners see it; returns whether it suppressed the mouse events
  // that follow (as a cancelled pointerdown does).
  function buttonDown(target, at, button) {
    const buttons = button === 2 ? 2 : 1;
    held = buttons;
    const prototype = Element.prototype;
    const capture = prototype.setPointerCapture;
    captor = null;
    // The browser keeps no pressed pointer behind synthetic input, so it takes no capture for
    // it: the request is noted, and the driver sends the pointer's events there itself.
    prototype.setPointerCapture = function (pointerId) {
      captor = this;
      try { capture.call(this, pointerId); } catch (error) { /* no pressed pointer to capture */ }
    };
    let down;
    try {
      down = fire(target, new PointerEvent('pointerdown', pointerInit(at, button, buttons)));
    } finally {
      prototype.setPointerCapture = capture;
    }
    const suppressed = down.defaultPrevented;
    if (!suppressed) {
      const mouse = fire(target, new MouseEvent('mousedown', mouseInit(at, button, buttons)));
      if (!mouse.defaultPrevented) {
        const focusable = target.closest && target.closest('button, input, [tabindex]');
        if (focusable) focusable.focus({ preventScroll: true });
      }
    }
    if (button === 2) fire(target, new MouseEvent('contextmenu', mouseInit(at, 2, 2)));
    return suppressed;
  }

  function buttonUp(target, at, button, suppressed) {
    held = 0;
    fire(target, new PointerEvent('pointerup', pointerInit(at, button, 0)));
    if (!suppressed) fire(target, new MouseEvent('mouseup', mouseInit(at, button, 0)));
  }

  function click(element) {
    const at = centreOf(element);
    hover(element, at);
    const suppressed = buttonDown(element, at, 0);
    captor = null;
    buttonUp(element, at, 0, suppressed);
    fire(element, new PointerEvent('click', pointerInit(at, 0, 0)));
  }

  // Milliseconds to wait before a press at this point is a first press again, not the second
  // of a double click: a user's separate clicks come further apart.
  function pauseBeforeFirstPress(gadget, button, x, y) {
    const canvas = canvasOf(gadget);
    if (!canvas) return 0;
    const at = pointIn(canvas, x, y);
    const last = lastPress.get(canvas);
    if (!last || last.button !== button || Math.abs(last.x - at.x) > kDoubleClickSlop ||
        Math.abs(last.y - at.y) > kDoubleClickSlop) {
      return 0;
    }
    return Math.max(0, Math.ceil(kDoubleClickMs + 2 - (performance.now() - last.time)));
  }

  function press(gadget, button, x, y, second) {
    const canvas = canvasOf(gadget);
    if (!canvas) return false;
    const at = pointIn(canvas, x, y);
    const target = elementAt(at);
    mouseSuppressed.set(canvas, buttonDown(target, at, button));
    if (second) lastPress.delete(canvas);
    else lastPress.set(canvas, { button, time: performance.now(), x: at.x, y: at.y });
    return true;
  }

  function release(gadget, button, x, y) {
    const canvas = canvasOf(gadget);
    if (!canvas) return false;
    const at = pointIn(canvas, x, y);
    const target = captor && captor.isConnected ? captor : elementAt(at);
    captor = null;
    buttonUp(target, at, button, !!mouseSuppressed.get(canvas));
    return true;
  }

  function movePointer(gadget, x, y) {
    const canvas = canvasOf(gadget);
    if (!canvas) return false;
    const at = pointIn(canvas, x, y);
    const target = captor && captor.isConnected ? captor : elementAt(at);
    fire(target, new PointerEvent('pointermove', pointerInit(at, -1, held)));
    fire(target, new MouseEvent('mousemove', mouseInit(at, 0, held)));
    return true;
  }

  // One notch of 120 is 100 pixels of deltaY, downwards positive, as Chromium reports a wheel.
  function wheelAt(at, angleDelta) {
    fire(elementAt(at), new WheelEvent('wheel', Object.assign(mouseInit(at, 0, 0), {
      deltaX: 0, deltaY: -angleDelta / 120 * 100, deltaZ: 0, deltaMode: 0,
    })));
  }
  function turnWheel(gadget, x, y, angleDelta) {
    const canvas = canvasOf(gadget);
    if (!canvas) return false;
    wheelAt(pointIn(canvas, x, y), angleDelta);
    return true;
  }
  function turnWheelOverScrollBar(handle, x, y, angleDelta) {
    const bar = scrollBarOf(handle);
    if (!bar) return false;
    wheelAt(pointIn(bar, x, y), angleDelta);
    return true;
  }

  // --- The keyboard ---------------------------------------------------------------------------
  function keyInit(key, modifiers) {
    let code = '', keyCode = 0;
    if (/^[A-Za-z]$/.test(key)) { code = 'Key' + key.toUpperCase(); keyCode = key.toUpperCase().charCodeAt(0); }
    else if (/^[0-9]$/.test(key)) { code = 'Digit' + key; keyCode = key.charCodeAt(0); }
    else if (key === ' ') { code = 'Space'; keyCode = 32; }
    else if (key === '-') { code = 'Minus'; keyCode = 189; }
    else if (key === '.') { code = 'Period'; keyCode = 190; }
    else {
      const named = { Enter: 13, Escape: 27, Backspace: 8, Delete: 46, ArrowRight: 39, Tab: 9 };
      if (key in named) { code = key; keyCode = named[key]; }
    }
    return {
      bubbles: true, cancelable: true, composed: true, view: window, key, code, keyCode,
      which: keyCode, ctrlKey: !!modifiers.ctrl, shiftKey: !!modifiers.shift, altKey: false,
      metaKey: false,
    };
  }

  // A key pressed where the focus is; `action` is what the browser does with it unless a
  // listener cancelled the keydown.
  function pressKey(key, modifiers, action) {
    const target = document.activeElement || document.body;
    const init = keyInit(key, modifiers);
    const down = fire(target, new KeyboardEvent('keydown', init));
    if (!down.defaultPrevented && action) action(target);
    fire(target, new KeyboardEvent('keyup', init));
  }

  // The browser's own editing of the focused field: it keeps the field's length limit and fires
  // 'input' only for a change it made.
  function edit(command, text) {
    return document.execCommand(command, false, text);
  }

  function focusField(field, caret) {
    field.focus({ preventScroll: true });
    const at = caret === 'end' ? field.value.length : 0;
    field.setSelectionRange(at, at);
  }

  function typeCharacter(character) {
    const upper = character.toLowerCase() !== character;
    pressKey(character, { shift: upper }, () => edit('insertText', character));
  }

  function clearField(gadget) {
    const field = gadgetOf(gadget);
    if (!field) return false;
    field.focus({ preventScroll: true });
    field.select();
    pressKey('Backspace', {}, () => edit('delete'));
    return true;
  }

  function typeIntoField(gadget, text) {
    const field = gadgetOf(gadget);
    if (!field) return false;
    for (const character of text) {
      focusField(field, 'end');
      typeCharacter(character);
    }
    return true;
  }

  // The user clicks before the field's first character and presses one key; what a field does
  // with it is the browser's: a letter without Ctrl is typed, Delete deletes forwards.
  function pressKeyInField(gadget, key, ctrl, shift) {
    const field = gadgetOf(gadget);
    if (!field) return false;
    focusField(field, 'start');
    const modifiers = { ctrl, shift };
    if (key === 0x7f) {
      pressKey('Delete', modifiers, () => { if (!ctrl && !shift) edit('forwardDelete'); });
      return true;
    }
    const letter = String.fromCharCode(key);
    const typed = shift ? letter.toUpperCase() : letter.toLowerCase();
    pressKey(typed, modifiers, () => { if (!ctrl) edit('insertText', typed); });
    return true;
  }

  // --- Controls -------------------------------------------------------------------------------
  function clickToolbarButton(command) {
    const button = document.querySelector('.kv-window[data-window="0"] .kv-tool[data-command="' + command + '"]');
    if (!button) return false;
    click(button);
    return true;
  }

  // The user opens each menu in turn until one holds the item.
  function chooseMenuItem(command) {
    const titles = Array.from(document.querySelectorAll('.kv-window[data-window="0"] .kv-menutitle'));
    for (const title of titles) {
      // Once a menu is open, the pointer over another title opens that one instead.
      if (document.querySelector('.kv-menu')) hover(title); else click(title);
      const item = document.querySelector('.kv-menu .kv-menuitem[data-command="' + command + '"]');
      if (item) {
        click(item);
        return true;
      }
    }
    if (document.querySelector('.kv-menu')) pressKey('Escape', {}, null);
    return false;
  }

  function requestClose(window) {
    const close = document.querySelector('.kv-window[data-window="' + window + '"] .kv-close');
    if (!close) return false;
    click(close);
    return true;
  }

  function clickToggle(gadget) {
    const button = gadgetOf(gadget);
    if (!button) return false;
    click(button);
    return true;
  }

  // An arrow key on the focused slider: one step up to its maximum, reported as the browser
  // reports a user's move, 'input' then 'change'.
  function stepSliderRight(gadget) {
    const slider = gadgetOf(gadget);
    if (!slider) return false;
    slider.focus({ preventScroll: true });
    pressKey('ArrowRight', {}, () => {
      const before = slider.value;
      slider.stepUp();
      if (slider.value === before) return;
      fire(slider, new Event('input', { bubbles: true, composed: true }));
      fire(slider, new Event('change', { bubbles: true }));
    });
    return true;
  }

  // A scroll bar moved by the user: a page is what the bar shows, a line one position, the end
  // where its last page begins. The browser reports the move with 'scroll' before the next
  // frame; it is awaited, so that the page's report is queued when this returns.
  async function scroll(handle, kind) {
    const bar = scrollBarOf(handle);
    if (!bar) return false;
    const before = bar.scrollTop;
    const target = kind === 0 ? before + bar.clientHeight
                 : kind === 1 ? before + 1
                 : bar.scrollHeight - bar.clientHeight;
    let scrolled = null;
    const reported = new Promise((resolve) => { scrolled = resolve; });
    bar.addEventListener('scroll', scrolled, { once: true });
    bar.scrollTop = target;
    if (bar.scrollTop !== before) {
      await Promise.race([reported, new Promise((resolve) => setTimeout(resolve, 1000))]);
    }
    bar.removeEventListener('scroll', scrolled);
    return true;
  }

  // --- Files ----------------------------------------------------------------------------------
  const baseName = (path) => path.replace(/\/+$/, '').split('/').pop();

  // What the browser hands a page for a file of the machine: its name and bytes, never its path.
  // A folder comes as a file of its name with nothing to read. Null for what does not exist:
  // no file manager drags that, no chooser picks it.
  function fileOf(path) {
    const found = FS.analyzePath(path);
    if (!found.exists) return null;
    const bytes = FS.isFile(found.object.mode) ? FS.readFile(path) : new Uint8Array(0);
    return new File([bytes], baseName(path), { lastModified: Date.now() });
  }

  // A drag from the file manager onto the main window, let go at a point of its client area:
  // the drop happens only where the page's dragover took it, and true when the page then took
  // the files as a project.
  async function drop(paths, x, y) {
    const client = clientOf(0);
    if (!client) return false;
    const at = pointIn(client, x, y);
    const target = elementAt(at);
    const transfer = new DataTransfer();
    for (const path of paths) {
      const file = fileOf(path);
      if (!file) throw new Error('no file to drag at ' + path);
      transfer.items.add(file);
    }
    transfer.effectAllowed = 'copyMove';
    const init = Object.assign(mouseInit(at, 0, 1), { dataTransfer: transfer });
    fire(target, new DragEvent('dragenter', init));
    const over = fire(target, new DragEvent('dragover', init));
    if (!over.defaultPrevented) {
      fire(target, new DragEvent('dragleave', init));
      return false;
    }
    const hooks = kelvaroPage.testHooks;
    const decided = new Promise((resolve) => { hooks.dropped = resolve; });
    const dropped = fire(target, new DragEvent('drop', init));
    if (!dropped.defaultPrevented) {
      hooks.dropped = null;
      return false;
    }
    const taken = await Promise.race([decided, new Promise((resolve) => setTimeout(() => resolve(null), 5000))]);
    hooks.dropped = null;
    if (taken === null) throw new Error('the page never decided on the drop');
    return taken;
  }

  // --- Boxes ----------------------------------------------------------------------------------
  const Keys = ['Enter', 'Escape', 'j', 'n'];

  function answerBox(box, typed, key, mine) {
    const field = box.querySelector('input');
    // A name box names a file: the page has no folders to choose from, so a path's folders are
    // not typed.
    const text = field && typed.includes('/') ? baseName(typed) : typed;
    if (field) for (const character of text) typeCharacter(character);
    pressKey(Keys[key], {}, null);
    setTimeout(() => {
      if (mine !== generation || !box.isConnected) return;
      _kelvaro_web_driver_box_ignored();
      pressKey('Escape', {}, null);
    }, kBoxPatienceMs);
  }

  // The browser's chooser, answered as it answers the page: the file put on the input with
  // 'input' and 'change', or 'cancel'.
  function answerChooser(chooser, typed, key) {
    if (Keys[key] !== 'Enter' || typed === '') {
      fire(chooser, new Event('cancel', { bubbles: true }));
      return;
    }
    const file = fileOf(typed);
    if (!file) {
      _kelvaro_web_driver_box_ignored();
      fire(chooser, new Event('cancel', { bubbles: true }));
      return;
    }
    const transfer = new DataTransfer();
    transfer.items.add(file);
    chooser.files = transfer.files;
    fire(chooser, new Event('input', { bubbles: true, composed: true }));
    fire(chooser, new Event('change', { bubbles: true }));
  }

  // Whichever comes first: a box of the page, or the page opening the browser's file chooser
  // (a click on its file input).
  function answerNextBox(typed, key) {
    if (disarmBox) disarmBox();
    const mine = generation;
    const hooks = kelvaroPage.testHooks;
    const chooserOpened = (event) => {
      if (!(event.target instanceof HTMLInputElement) || event.target.type !== 'file') return;
      const chooser = event.target;
      // The driver is the chooser: the browser's own is not opened (without the user's own
      // click it would refuse, and say so with 'cancel').
      event.preventDefault();
      disarm();
      setTimeout(() => { if (mine === generation) answerChooser(chooser, typed, key); }, 0);
    };
    const disarm = () => {
      hooks.boxShown = null;
      document.removeEventListener('click', chooserOpened, true);
      disarmBox = null;
    };
    hooks.boxShown = (box) => {
      disarm();
      setTimeout(() => { if (mine === generation) answerBox(box, typed, key, mine); }, 0);
    };
    document.addEventListener('click', chooserOpened, true);
    disarmBox = disarm;
  }

  // --- Time and tests -------------------------------------------------------------------------
  function later(delayMs, id) {
    const mine = generation;
    setTimeout(() => { if (mine === generation) _kelvaro_web_driver_act(id); }, delayMs);
  }

  function endTest() {
    generation += 1;
    if (disarmBox) disarmBox();
    captor = null;
    held = 0;
    kelvaroPage.testHooks.dropped = null;
  }

  return {
    pauseBeforeFirstPress, press, release, movePointer, turnWheel, turnWheelOverScrollBar,
    clearField, typeIntoField, pressKeyInField, clickToolbarButton, chooseMenuItem, requestClose,
    clickToggle, stepSliderRight, scroll, drop, answerNextBox, later, endTest,
  };
})();
