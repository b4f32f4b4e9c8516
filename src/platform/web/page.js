// The page's half of the web desktop: both windows and their controls as elements of the page,
// the boxes as dialogs inside it, the files the browser hands over or takes, and the queue of
// events the program's loop waits for. The C++ half (web_platform.cpp) calls in here; nothing
// here decides what the program does, it only shows what it is given and reports what the user
// did. Runs inside the program's script, before the program starts.
var kelvaroPage = (() => {
  'use strict';

  // Numbers shared with platform/events.h.
  const EventType = { None: 0, CloseRequest: 1, Command: 2, Gadget: 3, OpenFile: 4 };
  const Kind = {
    Changed: 0, LeftButtonDown: 1, LeftClick: 2, LeftDoubleClick: 3, LeftButtonUp: 4,
    RightButtonDown: 5, RightClick: 6, RightDoubleClick: 7, RightButtonUp: 8, Wheel: 9,
  };
  const kMainWindow = 0;
  const kPreviewWindow = 1;
  // Where the program's files wait between the program and the browser, in the page's memory.
  const kDownloads = '/kelvaro/downloads';
  const kUploads = '/kelvaro/uploads';
  // The font of every text, also of the text drawn into pictures (the strip's labels).
  const kFont = '12px "DejaVu Sans", "Segoe UI", Tahoma, sans-serif';
  // A double click: the second press this soon and this near the first.
  const kDoubleClickMs = 500;
  const kDoubleClickSlop = 4;
  // Browsers draw no element taller than some millions of pixels; longer scroll ranges are
  // scaled down to this.
  const kLongestScroll = 8000000;
  // Half of the largest heap the program can have (4 GB).
  const kLargestUpload = 2 ** 31;

  const events = [];
  let wakeLoop = null;
  const windows = new Map();   // id -> { element, client, title }
  const gadgets = new Map();   // id -> { kind, element, ... }
  const scrollBars = new Map();  // handle -> { element, spacer, range, scale, canvas, setTo }
  let nextScrollHandle = 1000;
  let shortcuts = [];
  let openBox = null;          // the modal box showing, if any
  let openMenu = null;         // { index } of the open drop-down
  let menuBar = null;
  let pointer = { clientX: -1e9, clientY: -1e9 };
  let unsavedWork = false;
  let ended = false;
  let exchange = 0;            // numbers the folders of downloads and uploads
  const pendingDownloads = []; // { folder, name, zip }
  const uploads = [];          // folders to empty once the loop is back
  const testHooks = { boxShown: null, downloaded: null, dropped: null };
  // What the page's tests and measurements read: how often the loop woke, and when the editor's
  // canvas first showed a picture (ms since the page began to load).
  const stats = { wakes: 0, firstPicture: null };

  const root = () => document.getElementById('kelvaro') || document.body;
  const make = (tag, className, parent) => {
    const element = document.createElement(tag);
    if (className) element.className = className;
    if (parent) parent.appendChild(element);
    return element;
  };
  const px = (value) => value + 'px';
  const place = (element, rect) => {
    element.style.left = px(rect.x);
    element.style.top = px(rect.y);
    element.style.width = px(rect.width);
    element.style.height = px(rect.height);
  };

  // --- Events and the loop's wait ------------------------------------------------------------
  function push(event) {
    if (ended) return;
    events.push(Object.assign({ window: -1, command: -1, gadget: -1, kind: 0, y: 0, wheel: 0,
                                path: '' }, event));
    if (wakeLoop) wakeLoop();
  }

  // Resolves when an event is queued, or after `timeout` ms; a negative timeout waits for an
  // event alone, so a page at rest has no timer.
  function wait(timeout) {
    deliverDownloads();
    emptyUploads();
    if (events.length) return Promise.resolve();
    return new Promise((resolve) => {
      let timer = null;
      wakeLoop = () => {
        wakeLoop = null;
        if (timer !== null) clearTimeout(timer);
        ++stats.wakes;
        resolve();
      };
      if (timeout >= 0) {
        timer = setTimeout(() => { timer = null; if (wakeLoop) wakeLoop(); }, timeout);
      }
    });
  }

  function takeEvent() {
    return events.shift() || null;
  }

  // --- Windows -------------------------------------------------------------------------------
  function makeWindow(id, title, clientWidth, clientHeight, menuBarHeight) {
    closeWindow(id);
    const element = make('div', 'kv-window', null);
    element.dataset.window = String(id);
    element.setAttribute('role', id === kMainWindow ? 'application' : 'dialog');
    element.setAttribute('aria-label', title);
    const titleBar = make('div', 'kv-titlebar', element);
    const caption = make('span', 'kv-caption', titleBar);
    caption.textContent = title;
    const close = make('button', 'kv-close', titleBar);
    close.type = 'button';
    close.title = 'Schließen';
    close.setAttribute('aria-label', 'Schließen');
    close.textContent = '\u2715';
    close.addEventListener('click', () => { if (!openBox) push({ type: EventType.CloseRequest, window: id }); });
    let bar = null;
    if (menuBarHeight > 0) {
      bar = make('div', 'kv-menubar', element);
      bar.style.height = px(menuBarHeight);
    }
    const client = make('div', 'kv-client', element);
    client.style.width = px(clientWidth);
    client.style.height = px(clientHeight - menuBarHeight);
    windows.set(id, { element, client, titleBar, menuBar: bar });
    return windows.get(id);
  }

  function openMainWindow(title, clientWidth, clientHeight, menuBarHeight, toolbarHeight,
                          canvasBottom) {
    const win = makeWindow(kMainWindow, title, clientWidth, clientHeight, menuBarHeight);
    win.element.classList.add('kv-main');
    win.toolbarHeight = toolbarHeight;
    win.canvasBottom = canvasBottom;
    root().appendChild(win.element);
    document.title = title;
    win.client.addEventListener('dragover', (event) => {
      if (openBox || !event.dataTransfer || !Array.from(event.dataTransfer.types).includes('Files')) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    });
    win.client.addEventListener('drop', (event) => {
      if (openBox || !event.dataTransfer) return;
      event.preventDefault();
      const taken = dropFiles(Array.from(event.dataTransfer.files));
      if (testHooks.dropped) taken.then(testHooks.dropped);
    });
    return true;
  }

  function closeWindow(id) {
    const win = windows.get(id);
    if (!win) return;
    for (const gadget of Array.from(gadgets.keys())) {
      if (gadgets.get(gadget).window === id) gadgets.delete(gadget);
    }
    for (const handle of Array.from(scrollBars.keys())) {
      if (scrollBars.get(handle).window === id) scrollBars.delete(handle);
    }
    win.element.remove();
    windows.delete(id);
    if (id === kMainWindow) {
      menuBar = null;
      closeMenu();
    }
  }

  function isWindowOpen(id) {
    return windows.has(id);
  }

  // The preview: owned by the main window, centred over it, and kept inside the page.
  function openPreviewWindow(title, clientWidth, clientHeight) {
    const win = makeWindow(kPreviewWindow, title, clientWidth, clientHeight, 0);
    win.element.classList.add('kv-preview');
    document.body.appendChild(win.element);
    const main = windows.get(kMainWindow);
    const width = win.element.offsetWidth;
    const height = win.element.offsetHeight;
    let left = (window.innerWidth - width) / 2 + window.scrollX;
    let top = (window.innerHeight - height) / 2 + window.scrollY;
    if (main) {
      const box = main.element.getBoundingClientRect();
      left = box.left + window.scrollX + (box.width - width) / 2;
      top = box.top + window.scrollY + (box.height - height) / 2;
    }
    const maxLeft = window.scrollX + Math.max(0, document.documentElement.clientWidth - width);
    const maxTop = window.scrollY + Math.max(0, document.documentElement.clientHeight - height);
    win.element.style.left = px(Math.round(Math.max(window.scrollX, Math.min(left, maxLeft))));
    win.element.style.top = px(Math.round(Math.max(window.scrollY, Math.min(top, maxTop))));
    letTitleBarMove(win);
    return true;
  }

  // The preview's title bar moves it, as a window's does.
  function letTitleBarMove(win) {
    win.titleBar.addEventListener('pointerdown', (event) => {
      if (event.button !== 0 || event.target.closest('button')) return;
      const startX = event.clientX - win.element.offsetLeft;
      const startY = event.clientY - win.element.offsetTop;
      win.titleBar.setPointerCapture(event.pointerId);
      const move = (moved) => {
        win.element.style.left = px(Math.max(0, moved.clientX - startX));
        win.element.style.top = px(Math.max(0, moved.clientY - startY));
      };
      const end = () => {
        win.titleBar.removeEventListener('pointermove', move);
        win.titleBar.removeEventListener('pointerup', end);
        win.titleBar.removeEventListener('pointercancel', end);
      };
      win.titleBar.addEventListener('pointermove', move);
      win.titleBar.addEventListener('pointerup', end);
      win.titleBar.addEventListener('pointercancel', end);
    });
  }

  function clientOf(id) {
    const win = windows.get(id);
    return win ? win.client : null;
  }

  // The pointer in the main window's client coordinates, or (-1, -1) outside it.
  function pointerOverMainWindow() {
    const win = windows.get(kMainWindow);
    if (!win) return [-1, -1];
    const box = win.client.getBoundingClientRect();
    const x = Math.floor(pointer.clientX - box.left);
    const y = Math.floor(pointer.clientY - box.top);
    if (x < 0 || y < 0 || x >= win.client.clientWidth || y >= win.client.clientHeight) return [-1, -1];
    return [x, y];
  }

  // --- Menus and shortcuts ---------------------------------------------------------------------
  function createMenuBar(menus) {
    const win = windows.get(kMainWindow);
    if (!win || !win.menuBar) return false;
    win.menuBar.textContent = '';
    win.menuBar.setAttribute('role', 'menubar');
    menuBar = { element: win.menuBar, titles: [], lists: [] };
    menus.forEach((menu, index) => {
      const title = make('button', 'kv-menutitle', win.menuBar);
      title.type = 'button';
      title.textContent = menu.title;
      title.setAttribute('role', 'menuitem');
      title.setAttribute('aria-haspopup', 'true');
      title.addEventListener('mousedown', (event) => {
        event.preventDefault();
        if (openBox) return;
        if (openMenu && openMenu.index === index) closeMenu(); else showMenu(index, false);
      });
      title.addEventListener('mouseenter', () => { if (openMenu && openMenu.index !== index) showMenu(index, false); });
      const list = make('div', 'kv-menu', null);
      list.setAttribute('role', 'menu');
      for (const item of menu.items) {
        if (item.separator) {
          make('div', 'kv-separator', list).setAttribute('role', 'separator');
          continue;
        }
        const row = make('div', 'kv-menuitem', list);
        row.setAttribute('role', 'menuitem');
        row.dataset.command = String(item.command);
        const parts = item.text.split('\t');
        const label = parts[0], shortcut = parts[1];
        make('span', 'kv-label', row).textContent = label;
        make('span', 'kv-shortcut', row).textContent = shortcut || '';
        row.addEventListener('mouseenter', () => markMenuItem(row));
        row.addEventListener('mouseup', () => chooseMenuItem(row));
        row.addEventListener('click', () => chooseMenuItem(row));
      }
      menuBar.titles.push(title);
      menuBar.lists.push(list);
    });
    return true;
  }

  function showMenu(index, markFirst) {
    closeMenu();
    if (!menuBar) return;
    const title = menuBar.titles[index];
    const list = menuBar.lists[index];
    const box = title.getBoundingClientRect();
    document.body.appendChild(list);
    list.style.left = px(Math.round(box.left + window.scrollX));
    list.style.top = px(Math.round(box.bottom + window.scrollY));
    title.classList.add('kv-open');
    openMenu = { index };
    if (markFirst) markMenuItem(list.querySelector('.kv-menuitem'));
  }

  function closeMenu() {
    if (!openMenu) return;
    if (menuBar) {
      menuBar.titles[openMenu.index].classList.remove('kv-open');
      const list = menuBar.lists[openMenu.index];
      for (const row of list.querySelectorAll('.kv-marked')) row.classList.remove('kv-marked');
      list.remove();
    }
    openMenu = null;
  }

  function markMenuItem(row) {
    if (!row || !openMenu || !menuBar) return;
    for (const other of menuBar.lists[openMenu.index].querySelectorAll('.kv-marked')) {
      other.classList.remove('kv-marked');
    }
    row.classList.add('kv-marked');
  }

  function chooseMenuItem(row) {
    if (!openMenu) return;
    closeMenu();
    push({ type: EventType.Command, command: Number(row.dataset.command) });
  }

  // Keys inside an open menu: arrows move, Enter chooses, Escape and F10 close.
  function menuKey(event) {
    const list = menuBar.lists[openMenu.index];
    const rows = Array.from(list.querySelectorAll('.kv-menuitem'));
    const marked = rows.indexOf(list.querySelector('.kv-marked'));
    switch (event.key) {
      case 'Escape': case 'F10': closeMenu(); break;
      case 'ArrowDown': markMenuItem(rows[(marked + 1) % rows.length]); break;
      case 'ArrowUp': markMenuItem(rows[(marked - 1 + rows.length) % rows.length]); break;
      case 'ArrowRight': showMenu((openMenu.index + 1) % menuBar.titles.length, true); break;
      case 'ArrowLeft': showMenu((openMenu.index - 1 + menuBar.titles.length) % menuBar.titles.length, true); break;
      case 'Enter': case ' ': if (marked >= 0) chooseMenuItem(rows[marked]); break;
      default: return false;
    }
    return true;
  }

  function bindShortcuts(list) {
    shortcuts = list;
  }

  // The key a shortcut names: an upper-case letter, or 0x7F for Delete.
  function keyNumber(event) {
    if (event.key === 'Delete') return 0x7f;
    if (/^Key[A-Z]$/.test(event.code)) return event.code.charCodeAt(3);
    if (event.key.length === 1) {
      const upper = event.key.toUpperCase();
      if (upper >= 'A' && upper <= 'Z') return upper.charCodeAt(0);
    }
    return 0;
  }

  // Shortcuts act before the focused control sees the key, as on the desktop: Delete in the
  // onion field removes a frame and Strg+V never pastes.
  document.addEventListener('keydown', (event) => {
    if (ended) return;
    if (openBox) { openBox.key(event); return; }
    if (openMenu && menuBar) {
      if (menuKey(event)) { event.preventDefault(); event.stopPropagation(); }
      return;
    }
    if (event.key === 'F10' && !event.shiftKey && !event.ctrlKey && !event.altKey && menuBar) {
      event.preventDefault();
      showMenu(0, true);
      return;
    }
    if (event.altKey || event.metaKey || !windows.has(kMainWindow)) return;
    // The preview window's keys are its own: Delete in its rate field edits the rate.
    const inWindow = event.target instanceof Element ? event.target.closest('.kv-window') : null;
    if (inWindow && inWindow.dataset.window !== String(kMainWindow)) return;
    const key = keyNumber(event);
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0);
    for (const shortcut of shortcuts) {
      if (shortcut.key === key && shortcut.modifiers === modifiers) {
        event.preventDefault();
        event.stopPropagation();
        push({ type: EventType.Command, command: shortcut.command });
        return;
      }
    }
  }, true);

  document.addEventListener('mousedown', (event) => {
    if (openMenu && menuBar && !event.target.closest('.kv-menu') && !event.target.closest('.kv-menutitle')) {
      closeMenu();
    }
  }, true);

  // --- Toolbar and status bar ----------------------------------------------------------------
  function createToolbar(buttons, iconSize) {
    const win = windows.get(kMainWindow);
    if (!win) return false;
    const bar = make('div', 'kv-toolbar', win.client);
    bar.setAttribute('role', 'toolbar');
    bar.style.height = px(win.toolbarHeight);
    for (const button of buttons) {
      if (button.separator) {
        make('span', 'kv-toolsep', bar);
        continue;
      }
      const element = make('button', 'kv-tool', bar);
      element.type = 'button';
      element.title = button.tooltip;
      element.setAttribute('aria-label', button.tooltip);
      element.dataset.command = String(button.command);
      const icon = make('img', null, element);
      icon.alt = '';
      icon.width = iconSize;
      icon.height = iconSize;
      icon.draggable = false;
      icon.src = 'icons/' + button.icon + '.png';
      element.addEventListener('click', () => {
        if (!openBox) push({ type: EventType.Command, command: button.command });
      });
    }
    return true;
  }

  function createStatusBar(spec) {
    const win = windows.get(kMainWindow);
    if (!win) return false;
    const bar = make('div', 'kv-statusbar', win.client);
    bar.style.top = px(win.canvasBottom);
    bar.style.minHeight = px(spec.minimumHeight);
    bar.style.height = px(Math.max(spec.minimumHeight, win.client.clientHeight - win.canvasBottom));
    win.statusFields = [];
    spec.fieldWidths.forEach((width, index) => {
      const field = make('div', 'kv-field', bar);
      field.style.width = px(width);
      if (index === 0) make('span', 'kv-fieldtext', field).textContent = spec.onionLabel;
      else make('span', 'kv-fieldtext', field);
      win.statusFields.push(field);
    });
    // The onion field's label ends before the combo box laid over the same field: a font
    // wider than the one the layout was drawn for gets smaller until it does.
    const label = win.statusFields[0] && win.statusFields[0].querySelector('.kv-fieldtext');
    if (label) {
      let size = 12;
      while (size > 6 && label.getBoundingClientRect().right - bar.getBoundingClientRect().left >
             spec.comboRect.x - 3) {
        size -= 0.5;
        label.style.fontSize = size + 'px';
      }
    }
    const combo = make('div', 'kv-combo', bar);
    place(combo, spec.comboRect);
    const input = make('input', null, combo);
    input.type = 'text';
    input.maxLength = spec.comboMaxLength;
    input.value = spec.comboEntries[spec.comboSelected] || '';
    input.setAttribute('aria-label', spec.onionLabel);
    input.spellcheck = false;
    input.autocomplete = 'off';
    const arrow = make('button', 'kv-comboarrow', combo);
    arrow.type = 'button';
    arrow.tabIndex = -1;
    arrow.setAttribute('aria-label', 'Liste');
    arrow.textContent = '\u25BE';
    const list = make('div', 'kv-combolist', null);
    list.setAttribute('role', 'listbox');
    for (const entry of spec.comboEntries) {
      const row = make('div', 'kv-comboentry', list);
      row.setAttribute('role', 'option');
      row.textContent = entry;
      row.addEventListener('mousedown', (event) => {
        event.preventDefault();
        list.remove();
        if (input.value !== entry) {
          input.value = entry;
          push({ type: EventType.Gadget, gadget: 2, kind: Kind.Changed });
        }
      });
    }
    arrow.addEventListener('mousedown', (event) => {
      event.preventDefault();
      if (list.isConnected) { list.remove(); return; }
      const box = combo.getBoundingClientRect();
      document.body.appendChild(list);
      list.style.left = px(Math.round(box.left + window.scrollX));
      list.style.minWidth = px(Math.round(box.width));
      // Upwards: the status bar sits at the bottom of the window.
      list.style.top = px(Math.round(box.top + window.scrollY - list.offsetHeight));
    });
    document.addEventListener('mousedown', (event) => {
      if (list.isConnected && !list.contains(event.target) && event.target !== arrow) list.remove();
    });
    input.addEventListener('input', () => push({ type: EventType.Gadget, gadget: 2, kind: Kind.Changed }));
    input.addEventListener('blur', () => list.remove());
    gadgets.set(2, { kind: 'text', element: input, window: kMainWindow });
    return true;
  }

  function setStatusFieldText(field, text) {
    const win = windows.get(kMainWindow);
    if (!win || !win.statusFields || !win.statusFields[field]) return;
    win.statusFields[field].querySelector('.kv-fieldtext').textContent = text;
  }

  // --- Gadgets -------------------------------------------------------------------------------
  function createCanvas(gadget, windowId, rect, takesFocus) {
    const client = clientOf(windowId);
    if (!client) return;
    const old = gadgets.get(gadget);
    if (old) old.element.remove();
    const canvas = make('canvas', 'kv-canvas', client);
    canvas.width = rect.width;
    canvas.height = rect.height;
    place(canvas, rect);
    canvas.dataset.gadget = String(gadget);
    // The focusable canvas (the strip) starts with the focus, as on the desktops.
    if (takesFocus) {
      canvas.tabIndex = 0;
      canvas.focus({ preventScroll: true });
    }
    const entry = { kind: 'canvas', element: canvas, window: windowId, context: canvas.getContext('2d'),
                    picture: null, lastPress: null };
    const context = entry.context;
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, rect.width, rect.height);
    gadgets.set(gadget, entry);
    // The picture pixel under the pointer, whatever the page's zoom or the screen's density.
    const pictureY = (event) => {
      const box = canvas.getBoundingClientRect();
      return Math.floor((event.clientY - box.top) * canvas.height / (box.height || 1));
    };
    canvas.addEventListener('pointerdown', (event) => {
      trackPointer(event);
      if (openBox || (event.button !== 0 && event.button !== 2)) return;
      event.preventDefault();
      if (takesFocus) canvas.focus({ preventScroll: true });
      canvas.setPointerCapture(event.pointerId);
      const left = event.button === 0;
      const now = performance.now();
      const last = entry.lastPress;
      const second = last !== null && last.button === event.button && now - last.time <= kDoubleClickMs &&
        Math.abs(last.x - event.clientX) <= kDoubleClickSlop && Math.abs(last.y - event.clientY) <= kDoubleClickSlop;
      entry.lastPress = second ? null : { button: event.button, time: now, x: event.clientX, y: event.clientY };
      const y = pictureY(event);
      push({ type: EventType.Gadget, gadget, kind: left ? Kind.LeftButtonDown : Kind.RightButtonDown, y });
      push({ type: EventType.Gadget, gadget, y,
             kind: left ? (second ? Kind.LeftDoubleClick : Kind.LeftClick)
                        : (second ? Kind.RightDoubleClick : Kind.RightClick) });
    });
    canvas.addEventListener('pointerup', (event) => {
      trackPointer(event);
      if (event.button !== 0 && event.button !== 2) return;
      push({ type: EventType.Gadget, gadget, y: pictureY(event),
             kind: event.button === 0 ? Kind.LeftButtonUp : Kind.RightButtonUp });
    });
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    // Touch drags the figure instead of scrolling the page.
    canvas.style.touchAction = 'none';
    canvas.addEventListener('wheel', (event) => {
      event.preventDefault();
      wheel(entry, gadget, event, pictureY(event));
    }, { passive: false });
  }

  // Whole notches of 120, as the desktops count them; what a touchpad turns by less is kept
  // until it makes up a notch. Every turn is reported, as on the desktops, with no notch while
  // it makes up none.
  function wheel(entry, gadget, event, y) {
    if (openBox) return;
    const perNotch = event.deltaMode === 1 ? 3 : event.deltaMode === 2 ? 1 : 100;
    entry.wheelRest = (entry.wheelRest || 0) - event.deltaY * 120 / perNotch;
    const notches = Math.trunc(entry.wheelRest / 120);
    entry.wheelRest -= notches * 120;
    push({ type: EventType.Gadget, gadget, kind: Kind.Wheel, y, wheel: notches });
  }

  function trackPointer(event) {
    pointer = { clientX: event.clientX, clientY: event.clientY };
  }
  document.addEventListener('pointermove', trackPointer, true);
  document.addEventListener('pointerdown', trackPointer, true);

  // `rgba` is the picture as RGBA bytes.
  function presentCanvas(gadget, rgba, width, height) {
    const entry = gadgets.get(gadget);
    if (!entry || entry.kind !== 'canvas') return;
    if (!entry.picture || entry.picture.width !== width || entry.picture.height !== height) {
      entry.picture = new ImageData(width, height);
    }
    entry.picture.data.set(rgba);
    // Whatever the picture does not cover is white, not what an earlier, larger one left there.
    const canvas = entry.element;
    if (width < canvas.width || height < canvas.height) {
      entry.context.fillStyle = '#ffffff';
      entry.context.fillRect(0, 0, canvas.width, canvas.height);
    }
    entry.context.putImageData(entry.picture, 0, 0);
    if (stats.firstPicture === null && gadget === 0) stats.firstPicture = performance.now();
  }

  // Pixels of what a canvas shows, as RGBA, for the tests.
  function shownPixels(gadget) {
    const entry = gadgets.get(gadget);
    if (!entry || entry.kind !== 'canvas') return null;
    const canvas = entry.element;
    return entry.context.getImageData(0, 0, canvas.width, canvas.height);
  }

  function createScrollBar(windowId, canvas, rect, range) {
    const client = clientOf(windowId);
    if (!client) return -1;
    const handle = nextScrollHandle++;
    const element = make('div', 'kv-scrollbar', client);
    place(element, rect);
    element.dataset.scrollbar = String(handle);
    const spacer = make('div', 'kv-scrollspacer', element);
    const bar = { element, spacer, window: windowId, canvas, range, scale: 1, setTo: null, position: 0 };
    scrollBars.set(handle, bar);
    setScrollBar(handle, range);
    element.addEventListener('scroll', () => {
      const position = positionOf(bar);
      // The echo of the program's own set: the offset as the browser took it, snapped to its
      // pixels. Anything else is the user's, however small, even before the echo came.
      if (bar.setTo !== null && element.scrollTop === bar.setTo) {
        bar.setTo = null;
        return;
      }
      bar.setTo = null;
      if (position === bar.position) return;
      bar.position = position;
      push({ type: EventType.Gadget, gadget: handle, kind: Kind.Changed });
    });
    element.addEventListener('wheel', (event) => {
      event.preventDefault();
      const target = gadgets.get(canvas);
      if (canvas < 0 || !target) return;
      // The row of the canvas the bar scrolls, as a wheel over the canvas itself reports it.
      const box = target.element.getBoundingClientRect();
      wheel(bar, canvas, event, Math.floor(event.clientY - box.top));
    }, { passive: false });
    return handle;
  }

  function positionOf(bar) {
    const position = Math.round(bar.element.scrollTop * bar.scale) + bar.range.minimum;
    return Math.max(bar.range.minimum, Math.min(bar.range.top, position));
  }

  // range: { minimum, top, page, position }: positions run from minimum to top.
  function setScrollBar(handle, range) {
    const bar = scrollBars.get(handle);
    if (!bar) return;
    bar.range = range;
    const length = Math.max(0, range.top - range.minimum);
    bar.scale = Math.max(1, Math.ceil(length / kLongestScroll));
    bar.spacer.style.height = px(bar.element.clientHeight + Math.round(length / bar.scale));
    bar.position = Math.max(range.minimum, Math.min(range.top, range.position));
    const top = Math.round((bar.position - range.minimum) / bar.scale);
    if (Math.abs(bar.element.scrollTop - top) > 0.5) {
      bar.element.scrollTop = top;
      bar.setTo = bar.element.scrollTop;
    }
  }

  function scrollBarPosition(handle) {
    const bar = scrollBars.get(handle);
    return bar ? bar.position : 0;
  }

  function createStatic(gadget, windowId, rect, text) {
    const client = clientOf(windowId);
    if (!client) return;
    const label = make('span', 'kv-static', client);
    place(label, rect);
    label.textContent = text;
  }

  function createSlider(gadget, windowId, rect, minimum, maximum) {
    const client = clientOf(windowId);
    if (!client) return;
    const slider = make('input', 'kv-slider', client);
    slider.type = 'range';
    slider.min = String(minimum);
    slider.max = String(maximum);
    slider.step = '1';
    slider.value = String(minimum);
    slider.setAttribute('aria-label', 'Bild');
    place(slider, rect);
    slider.addEventListener('input', () => push({ type: EventType.Gadget, gadget, kind: Kind.Changed }));
    gadgets.set(gadget, { kind: 'slider', element: slider, window: windowId });
  }

  function createToggle(gadget, windowId, rect, caption) {
    const client = clientOf(windowId);
    if (!client) return;
    const toggle = make('button', 'kv-toggle', client);
    toggle.type = 'button';
    toggle.textContent = caption;
    toggle.setAttribute('aria-pressed', 'false');
    place(toggle, rect);
    toggle.addEventListener('click', () => {
      toggle.setAttribute('aria-pressed', toggle.getAttribute('aria-pressed') === 'true' ? 'false' : 'true');
      push({ type: EventType.Gadget, gadget, kind: Kind.Changed });
    });
    gadgets.set(gadget, { kind: 'toggle', element: toggle, window: windowId });
  }

  function createField(gadget, windowId, rect, text) {
    const client = clientOf(windowId);
    if (!client) return;
    const field = make('input', 'kv-text', client);
    field.type = 'text';
    field.value = text;
    field.spellcheck = false;
    field.autocomplete = 'off';
    field.setAttribute('aria-label', 'FPS');
    place(field, rect);
    field.addEventListener('input', () => push({ type: EventType.Gadget, gadget, kind: Kind.Changed }));
    gadgets.set(gadget, { kind: 'text', element: field, window: windowId });
  }

  function gadgetText(gadget) {
    const entry = gadgets.get(gadget);
    return entry && entry.kind === 'text' ? entry.element.value : '';
  }
  function sliderPosition(gadget) {
    const entry = gadgets.get(gadget);
    return entry && entry.kind === 'slider' ? Number(entry.element.value) : 0;
  }
  function setSliderRange(gadget, minimum, maximum) {
    const entry = gadgets.get(gadget);
    if (!entry || entry.kind !== 'slider') return;
    entry.element.min = String(minimum);
    entry.element.max = String(maximum);
  }
  function setSliderPosition(gadget, position) {
    const entry = gadgets.get(gadget);
    if (entry && entry.kind === 'slider') entry.element.value = String(position);
  }
  function isToggleDown(gadget) {
    const entry = gadgets.get(gadget);
    return !!entry && entry.kind === 'toggle' && entry.element.getAttribute('aria-pressed') === 'true';
  }
  function setToggleDown(gadget, down) {
    const entry = gadgets.get(gadget);
    if (entry && entry.kind === 'toggle') entry.element.setAttribute('aria-pressed', down ? 'true' : 'false');
  }

  // --- Boxes -----------------------------------------------------------------------------------
  // A modal box: the page behind it takes no input until it is answered. `buttons` are
  // { text, letter, value, primary, cancel }; `field` a text input's preset and label, if any.
  function showBox(spec) {
    const title = spec.title, text = spec.text, icon = spec.icon, buttons = spec.buttons;
    const field = spec.field, fieldLabel = spec.fieldLabel, check = spec.check;
    closeMenu();
    return new Promise((resolve) => {
      const overlay = make('div', 'kv-overlay', document.body);
      const box = make('div', 'kv-box', overlay);
      box.setAttribute('role', icon === 'question' ? 'alertdialog' : 'dialog');
      box.setAttribute('aria-modal', 'true');
      box.setAttribute('aria-label', title);
      make('div', 'kv-titlebar', box).appendChild(document.createTextNode(title));
      const body = make('div', 'kv-boxbody', box);
      if (icon) make('div', 'kv-icon kv-icon-' + icon, body).setAttribute('aria-hidden', 'true');
      const content = make('div', 'kv-boxcontent', body);
      if (text) make('div', 'kv-boxtext', content).textContent = text.replace(/\r\n/g, '\n');
      let input = null;
      if (field !== undefined) {
        const label = make('label', 'kv-fieldlabel', content);
        if (fieldLabel) label.appendChild(document.createTextNode(fieldLabel));
        input = make('input', 'kv-boxfield', label);
        input.type = 'text';
        input.value = field;
        input.spellcheck = false;
        input.autocomplete = 'off';
      }
      const hint = make('div', 'kv-hint', content);
      const row = make('div', 'kv-buttons', box);
      const finish = (value) => {
        overlay.remove();
        openBox = null;
        resolve(value);
      };
      const answer = (button) => {
        if (button.cancel) { finish(button.value); return; }
        if (input && check) {
          const problem = check(input.value);
          if (problem) { hint.textContent = problem; input.focus(); return; }
        }
        finish(input ? input.value : button.value);
      };
      const elements = buttons.map((button) => {
        const element = make('button', 'kv-button', row);
        element.type = 'button';
        if (button.letter) {
          const at = button.text.indexOf(button.letter);
          element.append(button.text.slice(0, at));
          make('u', null, element).textContent = button.text[at];
          element.append(button.text.slice(at + 1));
        } else {
          element.textContent = button.text;
        }
        if (button.primary) element.classList.add('kv-primary');
        element.addEventListener('click', () => answer(button));
        return element;
      });
      const primary = buttons.find((button) => button.primary) || buttons[0];
      const cancel = buttons.find((button) => button.cancel) || buttons[buttons.length - 1];
      openBox = {
        title,
        element: box,
        key(event) {
          if (event.key === 'Enter') {
            event.preventDefault();
            const focused = elements.indexOf(document.activeElement);
            answer(focused >= 0 ? buttons[focused] : primary);
          } else if (event.key === 'Escape') {
            event.preventDefault();
            finish(cancel.value);
          } else if (!event.ctrlKey && !event.metaKey && (event.altKey || !input)) {
            const letter = event.code && /^Key[A-Z]$/.test(event.code) ? event.code[3] : event.key.toUpperCase();
            const chosen = buttons.find((button) => button.letter && button.letter.toUpperCase() === letter);
            if (chosen) { event.preventDefault(); answer(chosen); }
          } else if (event.key === 'Tab') {
            // Focus stays inside the box.
            const stops = (input ? [input] : []).concat(elements);
            const at = stops.indexOf(document.activeElement);
            event.preventDefault();
            stops[(at + (event.shiftKey ? stops.length - 1 : 1)) % stops.length].focus();
          }
        },
      };
      if (input) {
        input.focus();
        input.setSelectionRange(input.value.length, input.value.length);
      } else {
        elements[buttons.indexOf(primary)].focus();
      }
      if (testHooks.boxShown) testHooks.boxShown(box);
    });
  }

  const ask = (caption, text) => showBox({
    title: caption, text, icon: 'question',
    buttons: [{ text: 'Ja', letter: 'J', value: 0, primary: true },
              { text: 'Nein', letter: 'N', value: 1 },
              { text: 'Abbrechen', value: 2, cancel: true }],
  });
  const message = (caption, text, icon) => showBox({
    title: caption, text, icon, buttons: [{ text: 'OK', value: 0, primary: true, cancel: true }],
  });
  const input = (title, prompt, preset) => showBox({
    title, text: prompt, field: preset,
    buttons: [{ text: 'OK', value: null, primary: true }, { text: 'Abbrechen', value: null, cancel: true }],
  }).then((value) => value === null ? null : value);

  // A file name for the browser to download under: no folder, nothing the system refuses.
  function nameProblem(name) {
    if (name.trim() === '') return 'Bitte einen Dateinamen eingeben.';
    if (/[\/\\]/.test(name)) return 'Der Name darf keinen Schrägstrich enthalten.';
    if (name === '.' || name === '..') return 'Dieser Name ist nicht möglich.';
    return '';
  }

  // The save dialog of the page: a name in a box, then the browser downloads the file (or, for
  // the pictures of an export, one zip of them all) once the program has written it.
  async function saveFileDialog(title, pattern) {
    const name = await showBox({
      title, field: '', fieldLabel: 'Dateiname:', check: nameProblem,
      buttons: [{ text: 'Speichern', value: null, primary: true }, { text: 'Abbrechen', value: null, cancel: true }],
    });
    if (name === null) return '';
    const folder = kDownloads + '/' + (++exchange);
    FS.mkdirTree(folder);
    const zip = pattern !== '*.kvr';
    pendingDownloads.push({ folder, name, zip, archive: zip ? new ZipArchive() : null });
    return folder + '/' + name;
  }

  function openFileDialog(title, pattern) {
    return new Promise((resolve) => {
      const chooser = document.getElementById('kv-open') || make('input', null, document.body);
      chooser.id = 'kv-open';
      chooser.type = 'file';
      chooser.hidden = true;
      chooser.title = title;
      chooser.accept = pattern && pattern.startsWith('*.') ? pattern.slice(1) : '';
      chooser.value = '';
      let done = false;
      const finish = (path) => {
        if (done) return;
        done = true;
        chooser.removeEventListener('change', changed);
        chooser.removeEventListener('cancel', cancelled);
        openBox = null;
        resolve(path);
      };
      const changed = async () => {
        const file = chooser.files && chooser.files[0];
        finish(file ? await upload(file) : '');
      };
      const cancelled = () => finish('');
      chooser.addEventListener('change', changed);
      chooser.addEventListener('cancel', cancelled);
      // Input waits while the browser's chooser is open; Escape ends the wait where the
      // browser never says that its chooser was closed.
      openBox = { title, element: chooser, key(event) { if (event.key === 'Escape') finish(''); } };
      chooser.click();
    });
  }

  // Copies a file the browser handed over into the page's memory, where the program reads it.
  async function upload(file) {
    const folder = kUploads + '/' + (++exchange);
    // The program refuses a project larger than half the room its heap has left; beyond half of
    // the largest heap no file can fit, and reading it first would only strain the browser.
    if (file.size > kLargestUpload) {
      await message('Projekt laden', 'Die Datei „' + file.name + '“ ist mit ' +
                    (file.size / 2 ** 30).toLocaleString('de-DE', { maximumFractionDigits: 1 }) +
                    ' GB zu groß: im Browser lassen sich Dateien bis 2 GB öffnen.', 'error');
      return '';
    }
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      FS.mkdirTree(folder);
      // The file system keeps these very bytes: no second copy of a large file.
      FS.writeFile(folder + '/' + file.name, bytes, { canOwn: true });
      uploads.push(folder);
      return folder + '/' + file.name;
    } catch (error) {
      uploads.push(folder);
      // A failed allocation is a RangeError; anything else is the browser's reading of the file
      // (moved or deleted since it was chosen, or not readable).
      const reason = error instanceof RangeError ? 'der Browser hat zu wenig Speicher für sie.'
                                                 : 'der Browser konnte sie nicht lesen.';
      await message('Projekt laden', 'Die Datei „' + file.name + '“ konnte nicht gelesen werden: ' +
                    reason, 'error');
      return '';
    }
  }

  // True when the files were taken as a project and its OpenFile event is queued.
  async function dropFiles(files) {
    if (!files.length) return false;
    const first = files[0];
    let head = '';
    try {
      head = String.fromCharCode(...new Uint8Array(await first.slice(0, 16).arrayBuffer()));
    } catch (error) {
      head = '';
    }
    const name = allocateUTF8(first.name);
    const bytes = allocateUTF8(head);
    const taken = _kelvaro_web_is_project_drop(files.length, name, bytes);
    _free(name);
    _free(bytes);
    if (!taken) return false;
    const path = await upload(first);
    if (path) push({ type: EventType.OpenFile, window: kMainWindow, path });
    return path !== '';
  }

  function emptyFolder(folder) {
    try {
      for (const name of FS.readdir(folder)) {
        if (name !== '.' && name !== '..') FS.unlink(folder + '/' + name);
      }
      FS.rmdir(folder);
    } catch (error) {
      // Already gone, or never made.
    }
  }

  function emptyUploads() {
    while (uploads.length) emptyFolder(uploads.shift());
  }

  // A save's hidden temporary, left only by a save that failed half-way.
  const isTemporary = (name) => /^\..*\.kelvaro-[A-Za-z0-9]{6}$/.test(name);

  function filesIn(folder) {
    try {
      return FS.readdir(folder).filter((file) => file !== '.' && file !== '..' && !isTemporary(file) &&
                                                 FS.isFile(FS.stat(folder + '/' + file).mode));
    } catch (error) {
      return [];
    }
  }

  // Moves the pictures an export has finished so far out of the page's memory into its zip:
  // an export of thousands of frames never holds more than a few of them at once. Runs when
  // the page gets its turn during the export (each progress step's pause) and at its end.
  function harvestDownloads() {
    for (const pending of pendingDownloads) {
      if (!pending.zip) continue;
      for (const file of filesIn(pending.folder)) {
        const path = pending.folder + '/' + file;
        pending.archive.add(file, FS.readFile(path), FS.stat(path).mtime);
        FS.unlink(path);
      }
    }
  }

  // Hands what the program wrote since the last wait to the browser.
  function deliverDownloads() {
    harvestDownloads();
    while (pendingDownloads.length) {
      const pending = pendingDownloads.shift();
      if (pending.zip) {
        if (pending.archive.count > 0) download(pending.name + '.zip', pending.archive.finish(), 'application/zip');
      } else {
        for (const file of filesIn(pending.folder)) {
          download(file, FS.readFile(pending.folder + '/' + file), 'application/octet-stream');
        }
      }
      emptyFolder(pending.folder);
    }
  }

  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = make('a', null, document.body);
    link.href = url;
    link.download = name;
    link.hidden = true;
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    if (testHooks.downloaded) testHooks.downloaded(name, bytes);
  }

  // --- Zip (stored, as BMPs are fetched by unzipping) ----------------------------------------
  const crcTable = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function dosTime(date) {
    const time = (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1);
    const day = ((Math.max(1980, date.getFullYear()) - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate();
    return [time, day];
  }
  // A zip made entry by entry: stored, not compressed (the pictures come out at once, and
  // every unzipper reads it), names in UTF-8 (flag bit 11). Each entry's bytes become a Blob of
  // their own, which the browser may keep on disk; beyond 4 GB or 65,535 entries the archive
  // takes the ZIP64 records.
  class ZipArchive {
    constructor() {
      this.parts = [];
      this.central = [];
      this.offset = 0;
      this.count = 0;
      this.encoder = new TextEncoder();
    }

    add(fileName, bytes, time) {
      const name = this.encoder.encode(fileName);
      const crc = crc32(bytes);
      const stamp = dosTime(new Date(time));
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, 20, true);
      local.setUint16(6, 0x0800, true);
      local.setUint16(10, stamp[0], true);
      local.setUint16(12, stamp[1], true);
      local.setUint32(14, crc, true);
      local.setUint32(18, bytes.length, true);
      local.setUint32(22, bytes.length, true);
      local.setUint16(26, name.length, true);
      this.parts.push(new Uint8Array(local.buffer), name, new Blob([bytes]));
      // The entry's offset goes into a ZIP64 field once it no longer fits 32 bits.
      const far = this.offset >= 0xffffffff;
      const record = new DataView(new ArrayBuffer(46 + (far ? 12 : 0)));
      record.setUint32(0, 0x02014b50, true);
      record.setUint16(4, far ? 45 : 20, true);
      record.setUint16(6, far ? 45 : 20, true);
      record.setUint16(8, 0x0800, true);
      record.setUint16(12, stamp[0], true);
      record.setUint16(14, stamp[1], true);
      record.setUint32(16, crc, true);
      record.setUint32(20, bytes.length, true);
      record.setUint32(24, bytes.length, true);
      record.setUint16(28, name.length, true);
      record.setUint16(30, far ? 12 : 0, true);
      record.setUint32(42, far ? 0xffffffff : this.offset, true);
      const header = new Uint8Array(record.buffer);
      const entry = new Uint8Array(header.length + name.length);
      entry.set(header.subarray(0, 46), 0);
      entry.set(name, 46);
      if (far) {
        const extra = new DataView(new ArrayBuffer(12));
        extra.setUint16(0, 0x0001, true);
        extra.setUint16(2, 8, true);
        extra.setBigUint64(4, BigInt(this.offset), true);
        entry.set(new Uint8Array(extra.buffer), 46 + name.length);
      }
      this.central.push(entry);
      this.offset += 30 + name.length + bytes.length;
      ++this.count;
    }

    finish() {
      const centralSize = this.central.reduce((sum, part) => sum + part.length, 0);
      const tail = [];
      const wide = this.offset >= 0xffffffff || this.count > 0xffff;
      if (wide) {
        const record = new DataView(new ArrayBuffer(56));
        record.setUint32(0, 0x06064b50, true);
        record.setBigUint64(4, BigInt(44), true);
        record.setUint16(12, 45, true);
        record.setUint16(14, 45, true);
        record.setBigUint64(24, BigInt(this.count), true);
        record.setBigUint64(32, BigInt(this.count), true);
        record.setBigUint64(40, BigInt(centralSize), true);
        record.setBigUint64(48, BigInt(this.offset), true);
        const locator = new DataView(new ArrayBuffer(20));
        locator.setUint32(0, 0x07064b50, true);
        locator.setBigUint64(8, BigInt(this.offset + centralSize), true);
        locator.setUint32(16, 1, true);
        tail.push(new Uint8Array(record.buffer), new Uint8Array(locator.buffer));
      }
      const end = new DataView(new ArrayBuffer(22));
      end.setUint32(0, 0x06054b50, true);
      end.setUint16(8, Math.min(this.count, 0xffff), true);
      end.setUint16(10, Math.min(this.count, 0xffff), true);
      end.setUint32(12, Math.min(centralSize, 0xffffffff), true);
      end.setUint32(16, Math.min(this.offset, 0xffffffff), true);
      tail.push(new Uint8Array(end.buffer));
      return new Blob(this.parts.concat(this.central, tail));
    }
  }

  // --- Progress --------------------------------------------------------------------------------
  let progress = null;
  function beginProgress(title, text, maximum) {
    endProgress();
    closeMenu();
    const overlay = make('div', 'kv-overlay', document.body);
    const box = make('div', 'kv-box kv-progress', overlay);
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-modal', 'true');
    box.setAttribute('aria-label', title);
    make('div', 'kv-titlebar', box).textContent = title;
    const body = make('div', 'kv-boxcontent', box);
    make('div', 'kv-boxtext', body).textContent = text.replace(/\r\n/g, '\n');
    const bar = make('progress', null, body);
    bar.max = Math.max(1, maximum);
    bar.value = 0;
    const row = make('div', 'kv-buttons', box);
    const cancel = make('button', 'kv-button', row);
    cancel.type = 'button';
    cancel.textContent = 'Abbrechen';
    progress = { overlay, bar, cancelled: false, maximum: Math.max(1, maximum) };
    const state = progress;
    cancel.addEventListener('click', () => { state.cancelled = true; });
    cancel.focus();
    openBox = { title, element: box, key(event) { if (event.key === 'Escape') { event.preventDefault(); state.cancelled = true; } } };
    if (testHooks.boxShown) testHooks.boxShown(box);
  }
  function progressStep(done) {
    if (!progress) return true;
    progress.bar.value = Math.min(progress.maximum, done);
    return !progress.cancelled;
  }
  function progressCancelled() {
    return progress !== null && progress.cancelled;
  }
  function endProgress() {
    if (!progress) return;
    progress.overlay.remove();
    progress = null;
    openBox = null;
  }
  function hasProgress() {
    return progress !== null;
  }

  // --- Text on pictures ------------------------------------------------------------------------
  let textContext = null;
  function textCanvas() {
    if (!textContext) {
      const canvas = typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(16, 16) : document.createElement('canvas');
      textContext = canvas.getContext('2d', { willReadFrequently: true });
    }
    textContext.font = kFont;
    return textContext;
  }
  function measureText(text) {
    const context = textCanvas();
    const metrics = context.measureText(text);
    const ascent = metrics.fontBoundingBoxAscent !== undefined ? metrics.fontBoundingBoxAscent : 12;
    const descent = metrics.fontBoundingBoxDescent !== undefined ? metrics.fontBoundingBoxDescent : 3;
    return { width: Math.ceil(metrics.width), height: Math.ceil(ascent + descent), ascent: Math.ceil(ascent) };
  }
  // Draws `text` onto the BGR picture at `pixels` (HEAPU8 offset), its top-left corner at x, y.
  function drawText(pixels, width, height, x, y, text, red, green, blue) {
    const size = measureText(text);
    if (size.width <= 0 || size.height <= 0) return;
    const context = textCanvas();
    const canvas = context.canvas;
    if (canvas.width < size.width || canvas.height < size.height) {
      canvas.width = Math.max(canvas.width, size.width);
      canvas.height = Math.max(canvas.height, size.height);
      context.font = kFont;
    }
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = '#000';
    context.textBaseline = 'alphabetic';
    context.fillText(text, 0, size.ascent);
    const ink = context.getImageData(0, 0, size.width, size.height).data;
    const heap = HEAPU8;
    for (let row = 0; row < size.height; ++row) {
      const ty = y + row;
      if (ty < 0 || ty >= height) continue;
      for (let column = 0; column < size.width; ++column) {
        const tx = x + column;
        if (tx < 0 || tx >= width) continue;
        const alpha = ink[(row * size.width + column) * 4 + 3];
        if (alpha === 0) continue;
        const at = pixels + (ty * width + tx) * 3;
        heap[at] = (heap[at] * (255 - alpha) + blue * alpha + 127) / 255;
        heap[at + 1] = (heap[at + 1] * (255 - alpha) + green * alpha + 127) / 255;
        heap[at + 2] = (heap[at + 2] * (255 - alpha) + red * alpha + 127) / 255;
      }
    }
  }

  // A file dropped anywhere else on the page (or while a box is open) would make the browser
  // open it in place of the page: such drops are refused, only the main window takes one.
  const isFileDrag = (event) => !!event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
  const intoMainWindow = (event) => !openBox && event.target instanceof Element &&
    event.target.closest('.kv-main .kv-client') !== null;
  window.addEventListener('dragover', (event) => {
    if (!isFileDrag(event)) return;
    event.preventDefault();
    if (!intoMainWindow(event)) event.dataTransfer.dropEffect = 'none';
  });
  window.addEventListener('drop', (event) => {
    if (isFileDrag(event)) event.preventDefault();
  });

  // --- Start and end ---------------------------------------------------------------------------
  // Closing the tab with work that is not saved asks first, as far as the browser lets a page.
  window.addEventListener('beforeunload', (event) => {
    if (!unsavedWork || ended) return;
    event.preventDefault();
    event.returnValue = '';
  });

  function setUnsavedWork(unsaved) {
    unsavedWork = unsaved;
  }

  function shutdown() {
    endProgress();
    closeWindow(kPreviewWindow);
    closeWindow(kMainWindow);
    events.length = 0;
    ended = true;
    const note = make('div', 'kv-ended', root());
    make('p', null, note).textContent = 'Kelvaro wurde beendet.';
    const again = make('button', 'kv-button', note);
    again.type = 'button';
    again.textContent = 'Neu starten';
    again.addEventListener('click', () => location.reload());
  }

  function initialise() {
    ended = false;
    const loading = document.getElementById('kv-loading');
    if (loading) loading.remove();
    return true;
  }

  return {
    wait, takeEvent, initialise, shutdown, setUnsavedWork,
    openMainWindow, openPreviewWindow, closeWindow, isWindowOpen, pointerOverMainWindow,
    createMenuBar, bindShortcuts, createToolbar, createStatusBar, setStatusFieldText,
    createCanvas, presentCanvas, shownPixels, createScrollBar, setScrollBar, scrollBarPosition,
    createStatic, createSlider, createToggle, createField, gadgetText, sliderPosition,
    setSliderRange, setSliderPosition, isToggleDown, setToggleDown,
    ask, message, input, saveFileDialog, openFileDialog,
    beginProgress, progressStep, progressCancelled, endProgress, hasProgress, measureText, drawText,
    testHooks, stats, openBoxTitle: () => (openBox ? openBox.title : null), deliverDownloads,
    harvestDownloads,
  };
})();
