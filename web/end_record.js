// Where a zip archive's end record lies, the one place from which its
// directory is found. The page looks there in a file too large to read whole.
const kEndOfDirectory = 0x06054B50;
export const kEndOfDirectorySize = 22;
const kLongestComment = 0xFFFF;

// How far from a file's end its end record may start: the record and the
// longest comment it can have.
export const kEndRecordReach = kEndOfDirectorySize + kLongestComment;

// Where in `tail`, a DataView of a file's last kEndRecordReach bytes (or all
// of a shorter file), the file's end record starts, or -1. It is the last one,
// as zip tools find it, whatever its comment's length says.
export function lastEndRecord(tail) {
  let end = tail.byteLength - 4;
  while (end >= 0 && tail.getUint32(end, true) !== kEndOfDirectory) --end;
  return end;
}
