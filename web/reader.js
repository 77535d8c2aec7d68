// Starts a reader in the page: the graphical one, or the text reader's
// window with ?reader=text. The issue beside the page (quenvora.dat) is
// written to the reader's memory file system, where it finds it in its
// current directory; drive C: and the run's own directory are there too, so
// two tabs never share a file. The page's state is in body's data-state:
// loading, running, then ended:N with the reader's exit code N (or
// failed:WHY when the page could not start it).
'use strict';

const kReaders = {
  kernel: { script: 'kernel.js', factory: 'QuenvoraKernel' },
  text: { script: 'qvtext.js', factory: 'QuenvoraText' },
};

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

async function startReader() {
  const state = (value) => { document.body.dataset.state = value; };
  state('loading');
  const reader = kReaders[new URLSearchParams(location.search).get('reader')] || kReaders.kernel;
  const canvas = document.getElementById('canvas');
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  try {
    const [issue] = await Promise.all([fetchBytes('quenvora.dat'), loadScript(reader.script)]);
    const module = await window[reader.factory]({
      canvas,
      print: (line) => console.log(line),
      printErr: (line) => console.warn(line),
      onExit: (code) => state(`ended:${code}`),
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
