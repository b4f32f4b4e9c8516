#!/usr/bin/env python3
"""Writes the largest picture of a Windows icon file as a PNG, for the page's toolbar.

Our icons hold uncompressed 32-bit pictures, bottom-up, blue-green-red-alpha; the page shows the
largest scaled to the button, as the desktops do.
"""
import struct
import sys
import zlib


def largest_picture(data):
    _, kind, count = struct.unpack_from('<HHH', data, 0)
    if kind != 1 or count == 0:
        raise ValueError('not an icon file')
    best = None
    for index in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack_from('<BBBBHHII', data, 6 + 16 * index)
        width, height = width or 256, height or 256
        if best is None or width * height > best[0] * best[1]:
            best = (width, height, bits, offset, size)
    width, height, bits, offset, _ = best
    header_size, dib_width, dib_height, _, dib_bits, compression = struct.unpack_from('<IiiHHI', data, offset)
    if dib_bits != 32 or compression != 0 or dib_width != width or dib_height != 2 * height:
        raise ValueError('only uncompressed 32-bit pictures are read')
    pixels = data[offset + header_size:offset + header_size + width * height * 4]
    rows = []
    for y in range(height):
        row = pixels[(height - 1 - y) * width * 4:(height - y) * width * 4]
        rgba = bytearray(len(row))
        rgba[0::4], rgba[1::4], rgba[2::4], rgba[3::4] = row[2::4], row[1::4], row[0::4], row[3::4]
        rows.append(b'\0' + bytes(rgba))
    return width, height, b''.join(rows)


def png(width, height, raw):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    source, target = sys.argv[1:3]
    with open(source, 'rb') as file:
        width, height, raw = largest_picture(file.read())
    with open(target, 'wb') as file:
        file.write(png(width, height, raw))


if __name__ == '__main__':
    main()
