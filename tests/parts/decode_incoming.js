// Decodes received messages (SMS-DELIVER) and status reports
// (SMS-STATUS-REPORT) with node-pdu, a decoder this project did not write:
// one hex PDU (service-centre field first) a line on standard input, one
// JSON object a line on standard output, in the same order.
//   node decode_incoming.js NODE_PDU_DIR < pdus.txt
'use strict';
const path = require('path');
const pdu = require(path.join(process.argv[2], 'node_modules', 'node-pdu'));

// A time stamp as the seconds since the epoch and its zone in minutes east of UTC.
function stamp(scts) {
    return { epoch: Math.round(scts.time), zone: scts.tzOff };
}

function decode(hex) {
    const message = pdu.parse(hex);
    if (message instanceof pdu.Deliver) {
        const parts = message.getParts();
        if (parts.length !== 1)
            return { error: `one PDU decoded as ${parts.length} parts` };
        const part = parts[0];
        const header = part.header ? part.header.toJSON() : null;
        return {
            kind: 'deliver',
            phone: message.address.phone,
            international: message.address.type.type === 1,
            alphabet: message.dataCodingScheme.textAlphabet, // 0: GSM 7-bit, 1: 8-bit, 2: UCS2
            reference: header ? header.POINTER : null,
            total: header ? header.SEGMENTS : null,
            index: header ? header.CURRENT : null,
            text: part.text,
            sent: stamp(message.serviceCenterTimeStamp),
        };
    }
    if (message instanceof pdu.Report) {
        return {
            kind: 'report',
            phone: message.address.phone,
            international: message.address.type.type === 1,
            reference: message.reference,
            status: message.status,
            sent: stamp(message.dateTime),
            discharged: stamp(message.discharge),
        };
    }
    return { error: 'neither a received message nor a status report' };
}

const input = require('fs').readFileSync(0, 'utf8');
for (const line of input.split('\n')) {
    const hex = line.trim();
    if (!hex)
        continue;
    let out;
    try {
        out = decode(hex);
    } catch (e) {
        out = { error: String(e && e.message ? e.message : e) };
    }
    process.stdout.write(JSON.stringify(out) + '\n');
}
