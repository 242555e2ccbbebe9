// What a file looks like by its first bytes, where they are those of another
// kind of archive or packed file, which must be unpacked before its image
// can be used. A ROM image may begin with any bytes, these too: the page
// asks about such a file, and refuses only one named as a zip archive.

// The bytes that fileKind reads: a tar header, the longest of the signs.
export const kKindHead = 512;

const kTarMagicAt = 257;
const kTarSumAt = 148;
const kTarSumSize = 8;

// Signs found at the start of a file: each kind's bytes, in full.
const kSigns = [
  ['a 7z archive', [[0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C]]],
  ['a RAR archive', [[0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00], [0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00]]],
  ['an xz file', [[0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00]]],
  ['a zstd file', [[0x28, 0xB5, 0x2F, 0xFD]]],
  ['a gzip file', [[0x1F, 0x8B]]],
];

const startsWith = (head, sign, at = 0) => head.length >= at + sign.length &&
    sign.every((byte, i) => head[at + i] === byte);
const ascii = (text) => Array.from(text, (c) => c.charCodeAt(0));

// "BZh", the block size as a digit 1 to 9, then the first block's sign.
function isBzip2(head) {
  return startsWith(head, ascii('BZh')) && head.length >= 10 && head[3] >= 0x31 && head[3] <= 0x39 &&
      startsWith(head, [0x31, 0x41, 0x59, 0x26, 0x53, 0x59], 4);
}

// A tar header: "ustar" at 257 (POSIX "ustar\0" "00", or the GNU
// "ustar  \0"), and in its checksum field, in octal, the sum of its 512
// bytes with that field counted as spaces (unsigned, or signed as some old
// tars wrote it).
function isTar(head) {
  if (head.length < kKindHead) return false;
  if (!startsWith(head, ascii('ustar\x0000'), kTarMagicAt) && !startsWith(head, ascii('ustar  \x00'), kTarMagicAt)) {
    return false;
  }
  const field = String.fromCharCode(...head.subarray(kTarSumAt, kTarSumAt + kTarSumSize));
  const digits = /^ *([0-7]{1,7})[ \0]*$/.exec(field);
  if (digits === null) return false;
  let unsigned = 0;
  let signed = 0;
  for (let i = 0; i < kKindHead; ++i) {
    const byte = i >= kTarSumAt && i < kTarSumAt + kTarSumSize ? 0x20 : head[i];
    unsigned += byte;
    signed += byte < 0x80 ? byte : byte - 0x100;
  }
  const stored = parseInt(digits[1], 8);
  return stored === unsigned || stored === signed;
}

// The kind that `head`, a file's first bytes (kKindHead of them, or all of a
// shorter file), looks like, as a line names it ("a 7z archive"), or null.
export function fileKind(head) {
  for (const [name, signs] of kSigns) {
    if (signs.some((sign) => startsWith(head, sign))) return name;
  }
  if (isBzip2(head)) return 'a bzip2 file';
  if (isTar(head)) return 'a tar archive';
  return null;
}
