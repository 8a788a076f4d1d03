// Page-side script for the screenshot runs, evaluated by the probe once the page has
// painted. The driver prepends `const CDM_SHOT = {folder};`. It runs the page's own
// ingestion through its button on a small folder, waits until the table is filled and
// the button is back, lets two frames pass, and asks the probe to save the window.
(async () => {
  const post = (m) => window.webkit.messageHandlers.cdmBenchProbe.postMessage(m);
  try {
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const body = document.getElementById("tableBody");
    const button = document.getElementById("runBtn");
    document.getElementById("folderInput").value = CDM_SHOT.folder;
    button.click();
    for (let i = 0; i < 400 && !(body.rows.length >= 3 && !button.disabled); i++) await sleep(25);
    await sleep(400);  // the button's 0.2 s transition is long over
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    post("shot");
    post("result " + JSON.stringify({ rows: body.rows.length, speed: document.getElementById("speedVal").textContent }));
  } catch (e) {
    post("error " + String(e && e.stack || e));
  }
})();
