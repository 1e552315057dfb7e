// Reads the entries of a .zip file (a .vsix is one): names, Unix modes and contents.
'use strict';

const fs = require('fs');
const zlib = require('zlib');

function readZip(file) {
  const data = fs.readFileSync(file);
  // The end of the central directory: its signature, searched from the end past a comment.
  let end = -1;
  for (let i = data.length - 22; i >= Math.max(0, data.length - 22 - 65535); --i)
    if (data.readUInt32LE(i) === 0x06054b50) {
      end = i;
      break;
    }
  if (end < 0) throw new Error(`${file} is no zip file`);
  const count = data.readUInt16LE(end + 10);
  let at = data.readUInt32LE(end + 16);
  const entries = new Map();
  for (let n = 0; n < count; ++n) {
    if (data.readUInt32LE(at) !== 0x02014b50) throw new Error(`${file}: a broken central directory`);
    const method = data.readUInt16LE(at + 10);
    const compressed = data.readUInt32LE(at + 20);
    const nameLength = data.readUInt16LE(at + 28);
    const extraLength = data.readUInt16LE(at + 30);
    const commentLength = data.readUInt16LE(at + 32);
    const external = data.readUInt32LE(at + 38);
    const local = data.readUInt32LE(at + 42);
    const name = data.toString('utf8', at + 46, at + 46 + nameLength);
    entries.set(name, {
      mode: external >>> 16,
      content() {
        const start = local + 30 + data.readUInt16LE(local + 26) + data.readUInt16LE(local + 28);
        const bytes = data.subarray(start, start + compressed);
        return method === 0 ? Buffer.from(bytes) : zlib.inflateRawSync(bytes);
      },
    });
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

module.exports = { readZip };
