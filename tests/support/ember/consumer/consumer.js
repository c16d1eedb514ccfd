// An Ember+ consumer for the provider's tests: node-emberplus's client,
// driven from the command line, answering in JSON lines on stdout.
//   node consumer.js PORT tree               every element of the tree
//   node consumer.js PORT set PATH VALUE     a set (a number, true, false or a
//                                            text); prints the value it then has
//   node consumer.js PORT invoke PATH        prints the function's result
//   node consumer.js PORT watch PATH...      prints "ready", then every change
//                                            of the elements, until stdin ends
//   node consumer.js PORT hold               connects, prints "ready", stays
//                                            until stdin ends
// PATH is identifiers joined by "/" from the root node ("rack3/audio/mute").
'use strict';
const {EmberClient} = require('node-emberplus');

const [port, command, ...args] = process.argv.slice(2);
const say = object => process.stdout.write(JSON.stringify(object) + '\n');

function describe(element, path) {
    const c = element.contents || {};
    return {
        path,
        kind: element.isParameter() ? 'parameter' : element.isFunction() ? 'function' : 'node',
        identifier: c.identifier,
        description: c.description,
        type: c.type,
        value: c.value,
        minimum: c.minimum,
        maximum: c.maximum,
        enumeration: c.enumeration,
        access: c.access,
        isOnline: c.isOnline,
    };
}

function walk(element, path, out) {
    out.push(describe(element, path));
    for (const child of element.getChildren() || []) {
        walk(child, path + '/' + child.contents.identifier, out);
    }
}

function untilStdinEnds() {
    return new Promise(resolve => {
        process.stdin.on('end', resolve);
        process.stdin.on('close', resolve);
        process.stdin.resume();
    });
}

async function main() {
    const client = new EmberClient({host: '127.0.0.1', port: Number(port), timeoutValue: 10000});
    client.on('error', () => {});
    client.on('disconnected', () => say({event: 'disconnected'}));
    await client.connectAsync(10);
    if (command === 'tree') {
        await client.getDirectoryAsync();
        await client.expandAsync();
        const out = [];
        for (const top of client.root.getChildren() || []) {
            walk(top, top.contents.identifier, out);
        }
        say(out);
    } else if (command === 'set') {
        const parameter = await client.getElementByPathAsync(args[0]);
        const text = args[1];
        const value = text === 'true' ? true
                    : text === 'false' ? false
                    : /^-?[0-9]+$/.test(text) ? Number(text)
                    : text;
        await client.setValueAsync(parameter, value);
        say({value: parameter.contents.value});
    } else if (command === 'invoke') {
        const fn = await client.getElementByPathAsync(args[0]);
        const result = await client.invokeFunctionAsync(fn, []);
        say({success: result.success});
    } else if (command === 'watch') {
        for (const path of args) {
            await client.getElementByPathAsync(path, element => {
                say({path, value: element.contents.value, isOnline: element.contents.isOnline,
                     maximum: element.contents.maximum});
            });
        }
        say('ready');
        await untilStdinEnds();
    } else if (command === 'hold') {
        await client.getDirectoryAsync();
        say('ready');
        await untilStdinEnds();
    }
    await client.disconnectAsync();
}

main().then(() => process.exit(0), error => {
    say({error: String(error && error.message || error)});
    process.exit(1);
});
