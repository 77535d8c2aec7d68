// Starts a reader in the page: the graphical one, or the text reader's
// window with ?reader=text. The issue (quenvora.dat beside the page, inline
// in the one-file page, or the user's own by the file picker or dropped on
// the page) is written to the reader's memory file system, where it finds it
// in its current directory; drive C: and the run's own directory are there
// too, so two tabs never share a file; what it writes for the user becomes
// a download. What the reader writes on its console (the start-up lines,
// the video failure's, the error stop's report) is kept; when it ends with
// no screen of its own standing in the canvas (it never drew there, or its
// error stop closed the window), the page shows that console in its place,
// as the terminal stands once the desktop's window is gone. The page's state is in body's
// data-state: loading, running, then ended:N with the reader's exit code N
// (or failed:WHY when the page could not start it).
'use strict';

const kReaders = {
  kernel: { script: 'kernel.js', factory: 'QuenvoraKernel', inline: 'kernel' },
  text: { script: 'qvtext.js', factory: 'QuenvoraText', inline: 'text' },
};
// A user's own issue waits here while the page starts again with it: a
// running reader cannot be stopped, only its page left.
const kOwnIssueKey = 'quenvora-own-issue';

// What the reader puts in place for the user (a save, a file entry, a
// screenshot) is offered as a download under its name.
function offerDownload(name, bytes) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes]));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

function loadScript(source) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = source;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`cannot load ${source}`));
    document.head.appendChild(script);
  });
}

async function fetchBytes(name) {
  const response = await fetch(name);
  if (!response.ok) throw new Error(`cannot load ${name}: ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

function fromBase64(text) {
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

function toBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

async function openOwnIssue(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  sessionStorage.setItem(kOwnIssueKey, toBase64(bytes));
  location.reload();
}

function takeOwnIssue() {
  const stored = sessionStorage.getItem(kOwnIssueKey);
  if (stored === null) return null;
  sessionStorage.removeItem(kOwnIssueKey);
  return fromBase64(stored);
}

function offerOwnIssue() {
  document.getElementById('issue-file').addEventListener('change', (event) => {
    if (event.target.files.length > 0) openOwnIssue(event.target.files[0]);
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    if (event.dataTransfer.files.length > 0) openOwnIssue(event.dataTransfer.files[0]);
  });
}

// The reader's console: its lines as a terminal shows them, a clear (the
// start-up's ESC [H ESC [2J) forgetting those before it.
function readerConsole() {
  const lines = [];
  return {
    write(line) {
      const clears = line.lastIndexOf('\x1b[2J');
      if (clears >= 0) lines.length = 0;
      lines.push(line.slice(clears >= 0 ? clears + 4 : 0).replace(/\x1b\[[0-9;]*[A-Za-z]/g, ''));
    },
    show() {
      document.getElementById('console').textContent = lines.join('\n');
      document.body.classList.add('console-shown');
    },
  };
}

// Whether the reader has drawn into `canvas`: it takes a drawing context of
// it when it opens its window.
function watchDrawing(canvas) {
  const watch = { drawn: false };
  const getContext = canvas.getContext.bind(canvas);
  canvas.getContext = (...kind) => {
    const context = getContext(...kind);
    if (context !== null) watch.drawn = true;
    return context;
  };
  return watch;
}

async function startReader() {
  const state = (value) => { document.body.dataset.state = value; };
  state('loading');
  const name = new URLSearchParams(location.search).get('reader') === 'text' ? 'text' : 'kernel';
  const reader = kReaders[name];
  document.getElementById(`reader-${name}`).setAttribute('aria-current', 'page');
  const canvas = document.getElementById('canvas');
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  const drawing = watchDrawing(canvas);
  const output = readerConsole();
  offerOwnIssue();
  const inline = window.QuenvoraInline;
  try {
    const own = takeOwnIssue();
    const [issue] = await Promise.all([
      own ?? (inline ? fromBase64(inline.issue) : fetchBytes('quenvora.dat')),
      inline ? null : loadScript(reader.script),
    ]);
    const module = await window[reader.factory]({
      canvas,
      wasmBinary: inline ? fromBase64(inline[reader.inline]) : undefined,
      // The page is no terminal: the console has no keyboard, and a key
      // the reader would wait for there is not waited for, as when it is
      // started on the desktop without a terminal.
      stdin: () => null,
      print: (line) => {
        console.log(line);
        output.write(line);
      },
      printErr: (line) => {
        console.warn(line);
        output.write(line);
      },
      onExit: (code) => {
        if (code !== 0 || !drawing.drawn) output.show();
        state(`ended:${code}`);
      },
      offerDownload,
    });
    module.FS.mkdir('/issue');
    module.FS.writeFile('/issue/quenvora.dat', issue);
    module.FS.chdir('/issue');
    state('running');
    canvas.focus();
    module.callMain([]);
  } catch (error) {
    state(`failed:${error.message}`);
    throw error;
  }
}

startReader();
