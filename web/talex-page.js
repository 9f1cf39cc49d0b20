// The page around the engine: fetches the game's files from the server,
// keeps the player's files in IndexedDB, draws the frames the engine hands
// over, turns the browser's input into the engine's, plays its sound through
// Web Audio, and shows its menus, message boxes and dialogs as HTML.
'use strict';

const TalexPage = (() => {
  const W = 800, H = 600;
  // Keys and the engine's input bits (script/InputMask.h).
  const KEY_BITS = {
    Enter: 16, ' ': 16, Escape: 32, PageUp: 256, PageDown: 512, Home: 128, End: 65536,
    ArrowLeft: 4, ArrowRight: 8, ArrowUp: 1, ArrowDown: 2, F1: 1024, F2: 2048,
  };
  // Event kinds of talex_web_input (src/web/WebMain.cpp).
  const EV = { move: 1, press: 2, release: 3, keyDown: 4, keyUp: 5, wheel: 6, ctrl: 7, close: 8, pick: 9 };
  // The menu bar and the popup menu: control names and captions.
  const MENUS = [
    ['ファイル', [['MnTitle', 'タイトル画面に戻る'], ['MnQLoad', 'クイックロード (Shift+F1)'],
      ['MnQSave', 'クイックセーブ (Shift+F2)'], ['MnKaisouExit', 'メニューに戻る'], null,
      ['#export', 'セーブデータを書き出す…'], ['#import', 'セーブデータを読み込む…'], null, ['MnExit', '終了']]],
    ['移動', [['MnSkip2', 'スキップ'], ['MnSkip', '自動再生'], ['MnNext', '次の選択肢へ (Shift+↓)'],
      ['MnPrev', '最後に選択した選択肢へ (Shift+↑)']]],
    ['表示', [['#fullscreen', '全画面'], ['#sharp', 'くっきり拡大']]],
    ['設定', [['MnFontNormal', '標準のフォント'], ['MnOption', 'オプション…']]],
    ['ヘルプ', [['MnKeyHelp', 'キーボード説明…'], ['MnHP', 'ホームページ…'], ['MnAbout', 'バージョン情報…']]],
  ];
  const POPUP = [['MnNone', 'キャンセル'], ['CmHide', 'ウィンドウを隠す'], ['CmLogClose', 'バックログを終了'],
    ['CmLoadClose', 'セーブ・ロードを終了'], ['CmQLoad', 'クイックロード'], ['CmQSave', 'クイックセーブ'],
    ['CmNext', '次の選択肢へ'], ['CmPrev', '最後に選択した選択肢へ'], ['MnWinDef', 'ウィンドウを標準の位置へ'],
    ['CmOption', 'オプション…'], ['CmDisp', 'ウィンドウ⇔全画面'], ['CmTitle', 'タイトル画面に戻る'],
    ['CmExit', 'ゲームの終了']];
  const DATA = '/data';

  let Module = null;
  let canvas, ctx, image;
  const state = {};          // menu item name -> {enabled, checked, visible, caption}
  const buttons = {};        // menu item name -> its buttons
  let lastX = 0, lastY = 0;  // the pointer, page coordinates
  let audio = null;
  let syncing = false, dirty = false;

  const page = {
    frames: 0,               // frames presented (the tests wait on it)
    waits: 0,                // passes of waits for the player
    waitKind: -1,            // the engine's PlayerWait of the last one
    waitPasses: 0,           // passes of waits since the player's last input was taken
    // The picture at the first and second pass of a wait (B G R A): the
    // first pass is the one that takes an input, the second the first that
    // follows it.
    waitFrame: [null, null],
    errors: [],
    boxes: [],               // message boxes shown: [caption, text]
    startMs: performance.now(),
    firstFrameMs: null,
  };

  function status(text) { document.getElementById('status').textContent = text; }

  // --- Files ---------------------------------------------------------------

  async function fetchBytes(url) {
    const r = await fetch(url);
    if (!r.ok) throw new Error(url + ': ' + r.status);
    return new Uint8Array(await r.arrayBuffer());
  }

  function mkdirs(FS, path) {
    let at = '';
    for (const part of path.split('/').filter(Boolean)) {
      at += '/' + part;
      try { FS.mkdir(at); } catch (e) { /* already there */ }
    }
  }

  // The game's files (named in game/files.txt) into /game, the bundled font
  // into /fonts, and the player's files from IndexedDB into /data.
  async function loadFiles(M) {
    const FS = M.FS;
    const list = new TextDecoder().decode(await fetchBytes('game/files.txt'))
      .split('\n').map(s => s.trim()).filter(s => s && !s.startsWith('/') && !s.split('/').includes('..'));
    mkdirs(FS, '/game');
    mkdirs(FS, '/fonts');
    let done = 0;
    status('読み込み中… (0/' + list.length + ')');
    await Promise.all([
      ...list.map(async name => {
        const bytes = await fetchBytes('game/' + name.split('/').map(encodeURIComponent).join('/'));
        const dir = name.includes('/') ? '/game/' + name.slice(0, name.lastIndexOf('/')) : '/game';
        mkdirs(FS, dir);
        FS.writeFile('/game/' + name, bytes);
        status('読み込み中… (' + (++done) + '/' + list.length + ')');
      }),
      fetchBytes('fonts/ipag.ttf').then(b => FS.writeFile('/fonts/ipag.ttf', b)),
    ]);
    mkdirs(FS, DATA);
    FS.mount(M.IDBFS, {}, DATA);
    await new Promise((ok, fail) => FS.syncfs(true, e => e ? fail(e) : ok()));
    status('');
  }

  // Writes what changed under /data to IndexedDB.
  function flush() {
    if (!Module) return Promise.resolve();
    if (syncing) { dirty = true; return new Promise(r => setTimeout(() => r(flush()), 50)); }
    syncing = true;
    return new Promise(ok => Module.FS.syncfs(false, e => {
      syncing = false;
      if (e) console.error('saving to IndexedDB failed', e);
      ok();
    }));
  }
  page.flush = flush;

  function walk(FS, dir, out) {
    for (const name of FS.readdir(dir)) {
      if (name === '.' || name === '..') continue;
      const path = dir + '/' + name;
      const st = FS.stat(path);
      if (FS.isDir(st.mode)) walk(FS, path, out);
      else if (FS.isFile(st.mode)) out.push(path);
    }
    return out;
  }

  function toBase64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }

  // The save folder as one file: {"format": "talex-saves", "files": {path: base64}}.
  async function exportSaves() {
    await flush();
    const FS = Module.FS, files = {};
    for (const path of walk(FS, DATA, [])) files[path.slice(DATA.length + 1)] = toBase64(FS.readFile(path));
    const blob = new Blob([JSON.stringify({ format: 'talex-saves', files })], { type: 'application/json' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = 'talex-saves.json';
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  }

  async function importSaves(file) {
    let doc;
    try { doc = JSON.parse(await file.text()); } catch (e) { doc = null; }
    if (!doc || doc.format !== 'talex-saves' || typeof doc.files !== 'object') {
      alert('セーブデータのファイルではありません。');
      return;
    }
    const FS = Module.FS;
    for (const [rel, b64] of Object.entries(doc.files)) {
      // Only plain relative names: nothing may land outside the save folder.
      const parts = rel.split('/');
      if (!rel || rel.startsWith('/') || parts.some(p => !p || p === '.' || p === '..') || typeof b64 !== 'string') continue;
      let bytes;
      try { bytes = Uint8Array.from(atob(b64), c => c.charCodeAt(0)); } catch (e) { continue; }
      mkdirs(FS, DATA + '/' + parts.slice(0, -1).join('/'));
      FS.writeFile(DATA + '/' + rel, bytes);
    }
    await flush();
    location.reload();  // the engine reads the player's files at its start
  }

  // --- Drawing -------------------------------------------------------------

  // `sharp`: the display settings ask for whole pixels (integer scaling),
  // which the canvas shows unsmoothed.
  let sharpSetting = false;
  page.present = (bgra, width, height, sharp) => {
    if (!image || image.width !== width || image.height !== height) image = ctx.createImageData(width, height);
    const d = image.data;
    for (let i = 0; i < d.length; i += 4) {
      d[i] = bgra[i + 2]; d[i + 1] = bgra[i + 1]; d[i + 2] = bgra[i]; d[i + 3] = 255;
    }
    ctx.putImageData(image, 0, 0);
    if (!!sharp !== sharpSetting) {
      sharpSetting = !!sharp;
      canvas.classList.toggle('sharp', sharpSetting);
      setItem('#sharp', 'checked', sharpSetting);
    }
    if (page.frames++ === 0) page.firstFrameMs = performance.now() - page.startMs;
  };

  page.playerWait = (kind, passes, bgra) => {
    if (page.waits++ === 0) page.firstWaitMs = performance.now() - page.startMs;
    page.waitKind = kind;
    page.waitPasses = passes;
    if (passes <= 2 && bgra) page.waitFrame[passes - 1] = bgra.slice();
  };

  page.nextFrame = () => new Promise(r => requestAnimationFrame(() => r()));

  page.setCaption = text => { document.title = text || 'TALEX'; };

  // --- Input ---------------------------------------------------------------

  function send(kind, a, b) { if (Module) Module._talex_web_input(kind, a | 0, b | 0); }

  // Opens the save or load screen at the engine's next wait and picks a slot
  // (1-60): the page's scripting hook, as the headless run's `save N`.
  page.pick = (save, slot) => send(EV.pick, save ? 1 : 0, slot);
  page.menu = name => menuCommand(name);

  function menuCommand(name) {
    if (name === '#export') return exportSaves();
    if (name === '#import') return document.getElementById('import-file').click();
    if (name === '#fullscreen') return page.toggleFullScreen();
    if (name === '#sharp') {
      canvas.classList.toggle('sharp');
      setItem('#sharp', 'checked', canvas.classList.contains('sharp'));
      return;
    }
    if (Module) Module.ccall('talex_web_menu', null, ['string'], [name]);
  }

  // Page coordinates to picture pixels: the canvas shows the picture scaled
  // with its aspect kept, centred in its box.
  function toPicture(clientX, clientY) {
    const r = canvas.getBoundingClientRect();
    const scale = Math.min(r.width / W, r.height / H);
    const left = r.left + (r.width - W * scale) / 2, top = r.top + (r.height - H * scale) / 2;
    return [Math.floor((clientX - left) / scale), Math.floor((clientY - top) / scale)];
  }

  function pointer(e) {
    lastX = e.clientX; lastY = e.clientY;
    const [x, y] = toPicture(e.clientX, e.clientY);
    send(EV.move, x, y);
  }

  function resumeAudio() { if (audio && audio.ctx.state !== 'running') audio.ctx.resume().catch(() => {}); }

  function attachInput() {
    canvas.addEventListener('mousemove', pointer);
    canvas.addEventListener('mousedown', e => {
      hidePopup(); resumeAudio(); canvas.focus();
      pointer(e);
      if (e.button <= 1) send(EV.press, e.button);
      e.preventDefault();
    });
    canvas.addEventListener('mouseup', e => { pointer(e); send(EV.release, e.button); e.preventDefault(); });
    canvas.addEventListener('contextmenu', e => e.preventDefault());
    canvas.addEventListener('wheel', e => {
      if (e.deltaY) send(EV.wheel, e.deltaY < 0 ? 1 : 0);
      e.preventDefault();
    }, { passive: false });
    // A tap is a click; a tap with two fingers is a right click.
    let fingers = 0;
    canvas.addEventListener('touchstart', e => {
      resumeAudio();
      fingers = Math.max(fingers, e.touches.length);
      const t = e.touches[0];
      lastX = t.clientX; lastY = t.clientY;
      const [x, y] = toPicture(t.clientX, t.clientY);
      send(EV.move, x, y);
      if (e.touches.length === 1) send(EV.press, 0);
      e.preventDefault();
    }, { passive: false });
    canvas.addEventListener('touchmove', e => {
      const t = e.touches[0];
      const [x, y] = toPicture(t.clientX, t.clientY);
      send(EV.move, x, y);
      e.preventDefault();
    }, { passive: false });
    canvas.addEventListener('touchend', e => {
      if (e.touches.length > 0) return;
      send(EV.release, 0);
      if (fingers >= 2) send(EV.release, 2);
      fingers = 0;
      e.preventDefault();
    }, { passive: false });
    window.addEventListener('keydown', e => {
      if (document.getElementById('box').open) return;
      resumeAudio();
      if (e.key === 'Control') { send(EV.ctrl, 1); return; }
      if (e.altKey && e.key === 'Enter') { page.toggleFullScreen(); e.preventDefault(); return; }
      const bit = KEY_BITS[e.key];
      if (bit) {
        if (!e.repeat || !e.shiftKey) send(EV.keyDown, bit, e.shiftKey ? 1 : 0);
        e.preventDefault();
      }
    });
    window.addEventListener('keyup', e => {
      if (e.key === 'Control') { send(EV.ctrl, 0); return; }
      const bit = KEY_BITS[e.key];
      if (bit) send(EV.keyUp, bit);
    });
    window.addEventListener('blur', () => send(EV.ctrl, 0));
    document.getElementById('import-file').addEventListener('change', e => {
      if (e.target.files[0]) importSaves(e.target.files[0]);
      e.target.value = '';
    });
    // Saves reach IndexedDB within a second, and when the page goes away.
    setInterval(flush, 1000);
    document.addEventListener('visibilitychange', () => { if (document.hidden) flush(); });
  }

  // --- Menus ---------------------------------------------------------------

  function itemState(name) { return state[name] || (state[name] = { enabled: true, checked: false, visible: true }); }

  function setItem(name, what, value) {
    const s = itemState(name);
    s[what] = value;
    for (const b of buttons[name] || []) {
      b.disabled = !s.enabled;
      b.classList.toggle('checked', !!s.checked);
      b.hidden = !s.visible;
      if (s.caption) b.textContent = s.caption.replace(/\(&.\)|&/g, '');
    }
  }

  function makeButton(name, caption, onClick) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = caption;
    b.dataset.name = name;
    b.addEventListener('click', onClick);
    (buttons[name] = buttons[name] || []).push(b);
    return b;
  }

  function buildMenus() {
    const bar = document.getElementById('menubar');
    for (const [title, items] of MENUS) {
      const holder = document.createElement('div');
      const top = document.createElement('button');
      top.className = 'top';
      top.type = 'button';
      top.textContent = title;
      top.addEventListener('click', () => {
        const open = holder.classList.contains('open');
        for (const d of bar.children) d.classList.remove('open');
        if (!open) holder.classList.add('open');
      });
      const list = document.createElement('div');
      list.className = 'items';
      for (const item of items) {
        if (!item) { list.appendChild(document.createElement('hr')); continue; }
        list.appendChild(makeButton(item[0], item[1], () => {
          holder.classList.remove('open');
          menuCommand(item[0]);
        }));
      }
      holder.append(top, list);
      bar.appendChild(holder);
    }
    document.addEventListener('mousedown', e => {
      if (!bar.contains(e.target)) for (const d of bar.children) d.classList.remove('open');
    });
    const popup = document.getElementById('popup');
    for (const [name, caption] of POPUP)
      popup.appendChild(makeButton(name, caption, () => { hidePopup(); menuCommand(name); }));
    for (const name of Object.keys(buttons)) setItem(name, 'enabled', itemState(name).enabled);
  }

  page.menuState = (name, what, value, caption) => {
    if (what === 1) setItem(name, 'caption', caption);
    else setItem(name, ['enabled', null, 'checked', 'visible'][what], !!value);
  };

  page.showPopup = () => {
    const popup = document.getElementById('popup');
    popup.hidden = false;
    popup.style.left = Math.min(lastX, innerWidth - popup.offsetWidth) + 'px';
    popup.style.top = Math.min(lastY, innerHeight - popup.offsetHeight) + 'px';
  };
  function hidePopup() { document.getElementById('popup').hidden = true; }

  page.toggleFullScreen = () => {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.getElementById('stage').requestFullscreen().catch(() => {});
  };

  page.openUrl = url => !!window.open(url, '_blank', 'noopener');

  // --- Message boxes and dialogs ------------------------------------------

  // Answers the engine's MsgResult: 0 OK, 1 Cancel, 2 Yes, 3 No.
  page.messageBox = (text, caption, kind, icon, def) => {
    page.boxes.push([caption, text]);
    const choices = [[['OK', 0]], [['OK', 0], ['キャンセル', 1]], [['はい', 2], ['いいえ', 3]]][kind] || [['OK', 0]];
    return dialog(caption, text, choices, def, null).then(r => r.value);
  };

  page.editComment = comment => dialog('コメント', 'セーブのコメントを入力してください。',
    [['OK', 0], ['キャンセル', 1]], 0, comment).then(r => r.value === 0 ? r.text : null);

  function dialog(caption, text, choices, def, input) {
    const box = document.getElementById('box');
    document.getElementById('box-caption').textContent = caption;
    document.getElementById('box-text').textContent = text;
    const field = document.getElementById('box-input');
    field.hidden = input === null;
    field.value = input || '';
    const row = document.getElementById('box-buttons');
    row.textContent = '';
    return new Promise(resolve => {
      let cancel = choices.length > 1 ? choices[choices.length - 1][1] : choices[0][1];
      for (const [label, value] of choices) {
        const b = document.createElement('button');
        b.type = 'button';
        b.textContent = label;
        b.dataset.value = value;
        b.addEventListener('click', () => { box.close(); resolve({ value, text: field.value }); });
        row.appendChild(b);
        if (value === def) setTimeout(() => b.focus(), 0);
      }
      box.oncancel = e => { e.preventDefault(); box.close(); resolve({ value: cancel, text: field.value }); };
      box.showModal();
    });
  }

  page.scriptError = text => {
    page.errors.push(text);
    console.error(text);
    const panel = document.getElementById('errors');
    panel.textContent = text;
    panel.hidden = false;
    clearTimeout(panel.timer);
    panel.timer = setTimeout(() => { panel.hidden = true; }, 8000);
  };

  page.quit = () => {
    flush();
    status('ゲームは終了しました。ページを再読み込みすると最初から始まります。');
    page.ended = true;
  };

  // --- Sound ---------------------------------------------------------------

  page.startAudio = (buffer, frames) => {
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return;
    const ctx = new Ctx({ sampleRate: 44100 });
    const node = ctx.createScriptProcessor(frames, 0, 2);
    node.onaudioprocess = e => {
      const out = e.outputBuffer, n = out.length;
      Module._talex_web_render_audio(n);
      const pcm = Module.HEAP16.subarray(buffer >> 1, (buffer >> 1) + n * 2);
      const l = out.getChannelData(0), r = out.getChannelData(1);
      for (let i = 0; i < n; ++i) { l[i] = pcm[2 * i] / 32768; r[i] = pcm[2 * i + 1] / 32768; }
    };
    node.connect(ctx.destination);
    audio = { ctx, node };
  };

  page.stopAudio = () => {
    if (!audio) return;
    audio.node.disconnect();
    audio.ctx.close().catch(() => {});
    audio = null;
  };

  // --- Start ---------------------------------------------------------------

  page.start = () => {
    canvas = document.getElementById('screen');
    ctx = canvas.getContext('2d');
    ctx.fillRect(0, 0, W, H);
    buildMenus();
    attachInput();
    createTalex({
      page,
      preRun: [M => {
        Module = M;
        page.module = M;
        M.addRunDependency('talex-files');
        loadFiles(M).then(() => M.removeRunDependency('talex-files'),
          e => { status('読み込みに失敗しました: ' + e.message); console.error(e); });
      }],
      print: t => console.log(t),
      printErr: t => console.warn(t),
    }).then(M => { Module = M; page.module = M; });
  };

  window.talexPage = page;
  return page;
})();
