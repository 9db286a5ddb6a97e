// Decodes the PDUs the simulated modem hands a program (SMS-DELIVER and
// SMS-STATUS-REPORT) with node-pdu, a decoder this project did not write:
// one hex PDU (service-centre field first) a line on standard input, one
// JSON object a line on standard output, in the same order.
//   node decode_received.js NODE_PDU_DIR < pdus.txt
'use strict';
const path = require('path');
const pdu = require(path.join(process.argv[2], 'node_modules', 'node-pdu'));

function address(a) {
    return { phone: a.phone, type: a.type.type }; // type 1: international, 5: alphanumeric
}

function stamp(scts) {
    return { time: scts.time, zone: scts.tzOff }; // seconds since 1970 (UTC), minutes east
}

function hexOf(text) {
    return Array.from(text, (c) => c.charCodeAt(0).toString(16).padStart(2, '0')).join('').toUpperCase();
}

function decode(hex) {
    const message = pdu.parse(hex);
    if (message instanceof pdu.Report) {
        return {
            kind: 'report',
            serviceCentre: message.serviceCenterAddress.phone,
            recipient: address(message.address),
            reference: message.reference,
            submitted: stamp(message.dateTime),
            discharged: stamp(message.discharge),
            status: message.status,
        };
    }
    if (!(message instanceof pdu.Deliver))
        return { error: 'neither an SMS-DELIVER nor an SMS-STATUS-REPORT' };
    const parts = message.getParts();
    if (parts.length !== 1)
        return { error: `one PDU decoded as ${parts.length} parts` };
    const part = parts[0];
    const header = part.header;
    const dcs = message.dataCodingScheme;
    return {
        kind: 'deliver',
        serviceCentre: message.serviceCenterAddress.phone,
        sender: address(message.address),
        sent: stamp(message.serviceCenterTimeStamp),
        alphabet: dcs.textAlphabet, // 0: GSM 7-bit, 1: 8-bit, 2: UCS2
        messageClass: dcs.useMessageClass || dcs.dataCodingAndMessageClass ? dcs.classMessage : -1,
        udl: part.size,
        reference: header ? header.getPointer() : null,
        referenceOctets: header ? header.getPointerSize() - 2 : null, // 1 or 2
        total: header ? header.getSegments() : null,
        sequence: header ? header.getCurrent() : null,
        text: dcs.textAlphabet === 1 ? hexOf(part.text) : part.text,
    };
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
