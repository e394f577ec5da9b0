// The README's two pictures of the cabinet on a phone (docs/phone-*.png):
// the built site on an emulated 390 x 844 phone at 3 device pixels per CSS
// pixel, a coin in, held upright with Move under a finger and held sideways
// with the crane moved and Drop under one, each taken once the game has run on with the
// finger down. Run after the site and the tests' packages are built:
//   PW_WEB_SITE=build-web/site node tools/web/phone_pictures.mjs docs
import fs from 'node:fs';
import path from 'node:path';

import * as d from '../../tests/web/device.mjs';
import * as h from '../../tests/web/harness.mjs';

const out = process.argv[2] || 'docs';
if (!h.SITE) throw new Error('PW_WEB_SITE names the built site');

const SHOTS = [
  {file: 'phone-upright.png', device: d.PHONES[1], holds: [['#b-move', 90]]},
  {file: 'phone-sideways.png', device: d.turned(d.PHONES[1]), holds: [['#b-move', 70], ['#b-drop', 45]]},
];

const server = await h.serve(h.SITE);
const chromium = await h.launch();
try {
  for (const shot of SHOTS) {
    const page = await chromium.browser.newPage();
    try {
      const cdp = await d.emulate(page, shot.device);
      const {problems} = await h.openCabinet(chromium.browser, server.url, {page});
      await h.frames(page, 10, 'the cabinet running');
      const touch = d.fingers(cdp);
      await touch.tap(await d.centre(page, '#b-coin'));
      await h.frames(page, 20, 'the coin taken');
      // each button held for its frames in turn; the last stays down
      for (const [i, [button, frames]] of shot.holds.entries()) {
        if (i > 0) await touch.set([]);
        const at = await d.centre(page, button);
        await touch.set([{x: at.x, y: at.y, id: 1}]);
        await h.frames(page, frames, `${button} held`);
      }
      // the emulated screen in CSS pixels, as a README shows it
      const {width, height, dpr} = shot.device;
      const {data} = await cdp.send('Page.captureScreenshot', {
        format: 'png', clip: {x: 0, y: 0, width, height, scale: 1 / dpr}});
      const png = Buffer.from(data, 'base64');
      await touch.set([]);
      if (problems.length) throw new Error(`the page: ${problems.join('; ')}`);
      fs.writeFileSync(path.join(out, shot.file), png);
      console.log(`${path.join(out, shot.file)}: ${shot.device.name}, ${png.length} bytes`);
    } finally {
      await page.close();
    }
  }
} finally {
  await chromium.close();
  server.close();
}
