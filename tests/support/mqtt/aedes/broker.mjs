// A broker that speaks only MQTT 3.1.1 (and 3.1), for tests of clients that
// must fall back from MQTT 5: listens on 127.0.0.1 at the port given as the
// first argument and says "listening PORT" on stdout once it accepts
// connections. Ends on SIGTERM or when its standard input closes, so a test
// that dies takes its broker with it.
import { Aedes } from 'aedes';
import net from 'node:net';

const port = Number(process.argv[2]);
if (!Number.isInteger(port) || port < 1 || port > 65535) {
    console.error('usage: node broker.mjs PORT');
    process.exit(2);
}

const broker = await Aedes.createBroker();
const server = net.createServer(broker.handle);
const stop = () => server.close(() => broker.close(() => process.exit(0)));
process.on('SIGTERM', stop);
process.stdin.on('end', stop);
process.stdin.resume();
server.on('error', (error) => {
    console.error(`cannot listen on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
});
server.listen(port, '127.0.0.1', () => console.log(`listening ${port}`));
