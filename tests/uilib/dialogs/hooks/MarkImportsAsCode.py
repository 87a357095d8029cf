"""Marks a PE image's .idata section as code that can be executed and read, not written,
so its import table shares read-only, executable pages with code (as images do whose import
table lies in a code section)."""
import struct
import sys

IMAGE_SCN_CNT_CODE = 0x00000020
IMAGE_SCN_MEM_EXECUTE = 0x20000000
IMAGE_SCN_MEM_READ = 0x40000000


def main(path):
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        sections = struct.unpack_from("<H", data, pe + 6)[0]
        optional = struct.unpack_from("<H", data, pe + 20)[0]
        table = pe + 24 + optional
        for i in range(sections):
            at = table + 40 * i
            if data[at:at + 8].rstrip(b"\0") == b".idata":
                struct.pack_into("<I", data, at + 36, IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ)
                f.seek(0)
                f.write(data)
                return 0
    print("no .idata section in", path)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
