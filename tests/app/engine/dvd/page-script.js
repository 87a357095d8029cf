// Runs the titles page's own script in jsdom with a recording window.external and presses
// OK: the page must hand the checked title and that row's selections to the two external
// methods, as text, in order. Argument: the page writer.
'use strict';
const { execFileSync } = require('child_process');
const assert = require('assert');
const { JSDOM, VirtualConsole } = require('jsdom');

const writer = process.argv[2];

function load(disc) {
    const html = execFileSync(writer, [disc]).toString('latin1');
    const calls = [];
    const errors = [];
    const virtualConsole = new VirtualConsole();
    virtualConsole.on('jsdomError', (e) => errors.push(e.message));
    const dom = new JSDOM(html, {
        runScripts: 'dangerously',
        virtualConsole,
        beforeParse(window) {
            Object.defineProperty(window, 'external', {
                configurable: true,
                value: {
                    OnTitleSelChange: (...args) => calls.push(['OnTitleSelChange', ...args]),
                    OnChapterSelChange: (...args) => calls.push(['OnChapterSelChange', ...args]),
                },
            });
        },
    });
    return { document: dom.window.document, calls, errors };
}

function pressOk(page) {
    page.document.getElementById('ButtonOK').click();
    assert.deepStrictEqual(page.errors, [], 'the page script ran without an error');
    return page.calls;
}

function select(page, name, row, value) {
    const list = page.document.getElementsByName(name);
    assert.ok(row < list.length, name + ' row ' + row);
    list[row].value = value;
    assert.strictEqual(list[row].value, value, name + ' offers ' + value);
}

const cases = {
    'single title, defaults': () => {
        const page = load('one');
        assert.deepStrictEqual(pressOk(page), [
            ['OnTitleSelChange', '1', '1031', '0'],
            ['OnChapterSelChange', '0'],
        ]);
    },
    'single title, the user changed every list': () => {
        const page = load('one');
        select(page, 'audioSelect', 0, '1033');
        select(page, 'subpicSelect', 0, '1031');
        select(page, 'chapterSelect', 0, '3');
        assert.deepStrictEqual(pressOk(page), [
            ['OnTitleSelChange', '1', '1033', '1031'],
            ['OnChapterSelChange', '3'],
        ]);
    },
    'three titles, row 2 checked: row 2 is read': () => {
        const page = load('three');
        select(page, 'chapterSelect', 0, '2');
        select(page, 'audioSelect', 1, '1036');
        select(page, 'subpicSelect', 1, '1042');
        select(page, 'chapterSelect', 1, '4');
        select(page, 'chapterSelect', 2, '5');
        page.document.getElementsByName('dvdtitle')[1].checked = true;
        assert.deepStrictEqual(pressOk(page), [
            ['OnTitleSelChange', '2', '1036', '1042'],
            ['OnChapterSelChange', '4'],
        ]);
    },
    'three titles, defaults: title 1 and its first streams': () => {
        const page = load('three');
        assert.deepStrictEqual(pressOk(page), [
            ['OnTitleSelChange', '1', '1033', '0'],
            ['OnChapterSelChange', '0'],
        ]);
    },
    'no title checked: nothing is called': () => {
        const page = load('three');
        for (const radio of page.document.getElementsByName('dvdtitle'))
            radio.checked = false;
        assert.deepStrictEqual(pressOk(page), []);
    },
};

let failed = 0;
for (const [name, run] of Object.entries(cases)) {
    try {
        run();
        console.log('ok   ' + name);
    } catch (e) {
        failed++;
        console.log('FAIL ' + name + '\n' + e.message);
    }
}
process.exit(failed ? 1 : 0);
