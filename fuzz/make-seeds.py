#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ (committed; run again
only to change them)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def dat(records, count=None):
    count = len(records) if count is None else count
    return struct.pack("<H", count) + b"".join(struct.pack("<HB", a, v) for a, v in records)


# .Dat files
write("dat_reader", "example", bytes([0x02, 0x00, 0x10, 0x00, 0xAB, 0x19, 0x00, 0x05]))
write("dat_reader", "empty-list", b"\x00\x00")
write("dat_reader", "one-byte", b"\x01")
write("dat_reader", "truncated", b"\x03\x00" + bytes(range(8)))
write("dat_reader", "count-8193", b"\x01\x20" + bytes(30))
write("dat_reader", "trailing-bytes", dat([(0x8010, 0x12)]) + b"extra")
write("dat_reader", "identity-area", dat([(a, a & 0xFF) for a in range(0x40, 0x80)]))

# .Bin files: two bytes choose the caller's maximum, then the file
write("bin_reader", "small-max", b"\x0f\x00" + bytes(range(16)))
write("bin_reader", "too-long", b"\x03\x00" + bytes(range(10)))
write("bin_reader", "empty-file", b"\x00\x20")
write("bin_reader", "eeprom", b"\xff\x1f" + bytes((i * 7) & 0xFF for i in range(256)))

# text files
write("text_reader", "crlf", "DB 0x01, 0x02\r\nDB 0x03\r\n")
write("text_reader", "lf", "0x0000 0x12\n0x0001 0x34\n")
write("text_reader", "mixed", "a\r\nb\nc")
write("text_reader", "lone-cr", "x\ry\r\n\r\n\n")
write("text_reader", "dos-end-mark", b"0x0010 0x01\r\n0x0011 0x02\r\n\x1a\x1anot read\r\n")

# earlier difference reports, and pairs of images: the first byte splits the rest into two
write("compare_report", "report", b"0x0010: (0x3C <==> 0x99)\r\n0x140000: (0x22 <==> 0x23)\r\n"
      b"Length: (0x180000 <==> 0x100000)\r\n")
write("compare_report", "notes", b"0x0010: (0x3C <==> 0x99)\r\nnotes\r\n")
write("compare_report", "images", b"\x04" + b"\x01\x02\x03\x04" + b"\x01\x09\x03")

# hexadecimal texts: the first byte is the byte reader's capacity, then the text
write("hex_text", "srom-crlf", b"\x10" + b"0x12\r\n0x34\r\n0X1FF\r\n")
write("hex_text", "eeprom-pairs", b"\x08" + b"0x8019 0x05\n0x0100 0xAB\n0x0101 0x00\n")
write("hex_text", "dangling", b"\x04" + b"0x10 0x01 0x11")
write("hex_text", "not-a-number", b"\x04" + b"0x12 zz ; comment\n")
write("hex_text", "over-capacity", b"\x02" + b"1 2 3 4 5 6 7 8")
write("hex_text", "tabs-and-wrap", b"\xff" + b"\t123456789\tab\v0\f")
write("hex_text", "dos-end-mark", b"\x10" + b"0x12\r\n0x34\r\n\x1a; not read 0x56\r\n")

# udev node events and interface paths: action, node name, then the path in UTF-16 LE
def device_event(action, sysname, path):
    return (action + "\n" + sysname + "\n").encode() + path.encode("utf-16-le")


write("device_event", "add",
      device_event("add", "hidraw3", "\\\\?\\hid#vid_1a2c&pid_c031&mi_00#3&1-3&0000#{4d1e55b2}"))
write("device_event", "remove-bluetooth",
      device_event("remove", "hidraw12", "\\\\?\\hid#vid_1a2c&pid_c031#0&bt-0001&0000#{x}"))
write("device_event", "port-at-end", device_event("change", "hidraw", "\\\\?\\hid#vid_1#"))
write("device_event", "no-hash", device_event("add", "hidraw0x", "plain"))

# HID report descriptors
boot_mouse = bytes([
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19,
    0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x05, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15,
    0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0, 0xC0])
vendor = bytes([0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x09, 0x02, 0x15, 0x00,
                0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x08, 0xB1, 0x02, 0xC0])
large = bytes([0x05, 0x08, 0x09, 0x4B, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08])
for report_id in range(0x04, 0x0C):
    large += bytes([0x85, report_id, 0x09, 0x01, 0x96, 0x04, 0x08, 0xB1, 0x02])
large += b"\xC0"
write("report_descriptor", "boot-mouse", boot_mouse)
write("report_descriptor", "vendor-feature", vendor)
write("report_descriptor", "large-reports", large)
write("report_descriptor", "push-pop", bytes([0x05, 0x01, 0xA4, 0x09, 0x02, 0xA1, 0x01, 0xB4,
                                              0xC0]))
write("report_descriptor", "long-item", bytes([0xFE, 0x02, 0x10, 0xAA, 0xBB]) + vendor)

# sysfs attributes
write("sysfs_attribute", "vendor", "046d\n")
write("sysfs_attribute", "bcd-device", "3300\n")
write("sysfs_attribute", "interfaces", " 2\n")
write("sysfs_attribute", "product", "Ostrel Gaming Mouse\n")
write("sysfs_attribute", "padded", "12 \x00\x00")

# uevent files
write("uevent", "usb", "DRIVER=hid-generic\nHID_ID=0003:0000046D:0000C077\n"
      "HID_NAME=Logitech USB Optical Mouse\nHID_PHYS=usb-0000:00:14.0-2/input0\nHID_UNIQ=\n"
      "MODALIAS=hid:b0003g0001v0000046Dp0000C077\n")
write("uevent", "bluetooth", "HID_ID=0005:0000046D:0000B016\nHID_NAME=MX Anywhere\n"
      "HID_UNIQ=aa:bb:cc:dd:ee:ff\n")
write("uevent", "no-equals", "HID_ID\n=\nHID_ID=1:2\n")

# inotify records of the device folder: wd, mask, cookie, len, then the zero-padded name
def inotify(mask, name=b"", length=None):
    length = (len(name) // 16 + 1) * 16 if length is None and name else (length or 0)
    return struct.pack("<iIII", 1, mask, 0, length) + name.ljust(length, b"\0")[:length]


IN_CREATE, IN_DELETE, IN_MOVED_TO, IN_ISDIR = 0x100, 0x200, 0x80, 0x40000000
IN_Q_OVERFLOW, IN_IGNORED, IN_DELETE_SELF = 0x4000, 0x8000, 0x400
write("inotify_records", "plug-and-unplug",
      inotify(IN_CREATE, b"hidraw3") + inotify(IN_DELETE, b"hidraw3"))
write("inotify_records", "moved-in-and-folder", inotify(IN_MOVED_TO, b"hidraw12")
      + inotify(IN_CREATE | IN_ISDIR, b"input"))
write("inotify_records", "overflow-then-gone", inotify(IN_Q_OVERFLOW) + inotify(IN_DELETE_SELF)
      + inotify(IN_IGNORED))
write("inotify_records", "length-past-end", inotify(IN_CREATE, b"hidraw1", 16)[:20])

# edit-box texts as UTF-16 units
for name, text in [("hex", "0x1A"), ("separators", "12, 34"), ("negative-hex", "-0x10"),
                   ("signs", "5-3"), ("wrap", "0xFFFFFFFF"), ("dot", "1.5"),
                   ("x-in-number", "10x5"), ("chinese", "位址 12")]:
    write("parse_number", name, text.encode("utf-16-le"))
# Texts that the box reading refuses instead of wrapping, cutting or taking the last number.
for name, text in [("beyond-32-bits", "0x100000010"), ("decimal-beyond-32-bits", "4294967306"),
                   ("beyond-64-bits", "0xFFFFFFFFFFFFFFFFF"), ("negative-wrap", "-0xFFFFFFFF"),
                   ("two-numbers", "0x1fff 0x30"), ("trailing-space", "0x30 "),
                   ("longer-than-box", "0x000000000000000040"), ("byte-above-255", "300")]:
    write("parse_number", name, text.encode("utf-16-le"))

# report texts: the first byte is the capacity, then the text as UTF-16 units
for name, capacity, text in [("comma-list", 16, "1, 2, 3"), ("hex-words", 8, "0x10 0x1234\r\n300"),
                             ("double-comma", 8, "12,,5\n"), ("capacity", 2, "1 2 3 4"),
                             ("tab", 8, "1\t2"), ("letters", 8, "12a 0xZZ x1"),
                             ("dump-back", 64, "-------------------[Id:0x4]---\n0xb0, 0x04")]:
    write("report_text", name, bytes([capacity]) + text.encode("utf-16-le"))

# .Mac files
image = bytes((i * 31 + 7) & 0xFF for i in range(2048))
named = bytes([0, 3, 10, 120, 0, 5]) + b"ABCDE" + image[11:]
write("macro_file", "written", bytes([0x46, 0x28, 0x01, 0x00, 0x08, 0, 0, 0, 0]) + named)
write("macro_file", "version-a1", bytes([0x46, 0x28, 0xA1, 0x00, 0x08, 0, 0, 0, 0]) + image)
write("macro_file", "short-body", bytes([0x46, 0x28, 0x01, 0x00, 0x08, 0, 0, 0, 0]) + image[:100])
write("macro_file", "long-body", bytes([0x46, 0x28, 0x01, 0xFF, 0xFF, 0, 0, 0, 0]) + image)
write("macro_file", "wrong-marker", bytes([0x45, 0x28, 0x01, 0x00, 0x08]))
write("macro_file", "name-50", bytes([9, 1, 1, 1, 0, 50]) + b"N" * 60)

# console boxes: UTF-16 texts of the frame-byte and sensor boxes
def u16(text):
    return text.encode("utf-16-le")


write("console_boxes", "frame-byte", u16("0xc4"))
write("console_boxes", "frame-wide", u16("0x1ff"))
write("console_boxes", "frame-long", u16("123456789012"))
write("console_boxes", "sensor-last", u16("0xfe"))
write("console_boxes", "sensor-past", u16("255"))
write("console_boxes", "negative", u16("-1"))
write("console_boxes", "empty", b"")
write("console_boxes", "letters", u16("zz"))
write("console_boxes", "sensor-beyond-32-bits", u16("4294967306"))
write("console_boxes", "sensor-two-numbers", u16("0xfe 0x10"))
write("console_boxes", "sensor-longer-than-box", u16("0x000000000000000010"))
write("console_boxes", "data-above-byte", u16("300"))


# ep0 events of the USB gadget bridge: 12 bytes each (setup packet, type, padding), then data
def setup_event(request_type, request, value, index, length):
    return struct.pack("<BBHHHB3x", request_type, request, value, index, length, 4)


write("gadget_events", "probe",
      struct.pack("<8xB3x", 0) + struct.pack("<8xB3x", 2)
      + setup_event(0x21, 0x0A, 0, 0, 0) + setup_event(0x81, 0x06, 0x2200, 0, 66)
      + setup_event(0x81, 0x06, 0x2200, 1, 0xFFFF))
write("gadget_events", "command-set-get",
      setup_event(0x21, 0x09, 0x0300, 0, 8) + setup_event(0xA1, 0x01, 0x0300, 0, 8)
      + bytes(12 * 14) + bytes([0xC4, 0x08, 0x00, 0, 0, 0, 0, 0]))
write("gadget_events", "long-report",
      setup_event(0x21, 0x09, 0x0305, 1, 132) + setup_event(0xA1, 0x01, 0x0305, 1, 132)
      + setup_event(0x21, 0x09, 0x030A, 1, 2053) + setup_event(0x21, 0x09, 0x030A, 1, 2053)
      + bytes(12 * 12) + bytes([5]) + bytes(range(131)))
write("gadget_events", "cut-short", setup_event(0xA1, 0x01, 0x0300, 0, 8)[:7])

# ostrel-flash command lines: the arguments after the program name, separated by NUL bytes
write("flash_options", "update-ports", "update\0--port\0" "1-4.2\0--port=1-4.3\0--json\0-q")
write("flash_options", "update-all-wait", "update\0--all\0--wait\0" "30")
write("flash_options", "list-json", "list\0--json\0--wait=5")
write("flash_options", "station", "station\0--json\0--quiet")
write("flash_options", "refused-both", "update\0--all\0--port\0" "1-1")
write("flash_options", "refused-wait", "update\0--wait\0-1")
write("flash_options", "help", "station\0--help")

# bus recordings
REC_HEADER = ('{"recording":"ostrel-hid-bus","version":1,"program":"ostrel","programVersion":"1.0.0",'
              '"kernel":"Linux 6.1.0 x86_64","anonymous":false,"arguments":[]}\n')
REC_PATH = "\\\\\\\\?\\\\hid#vid_1a2b&pid_0331&mi_00#7&1-4.2&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}"
write("recording_reader", "update-start", REC_HEADER +
      '{"n":1,"t":0,"op":"list","class":"hid","paths":["' + REC_PATH + '"]}\n'
      '{"n":2,"t":0,"op":"open","path":"' + REC_PATH + '","mode":"query","handle":1,"result":"ok"}\n'
      '{"n":3,"t":0,"op":"attributes","handle":1,"ok":true,"vendorId":6699,"productId":817,'
      '"versionNumber":13057}\n'
      '{"n":4,"t":0,"op":"product","handle":1,"size":256,"ok":true,"text":"Ostrel \\u6ed1\\u9f20"}\n'
      '{"n":5,"t":0,"op":"caps","handle":1,"ok":true,"usagePage":1,"usage":2}\n'
      '{"n":6,"t":1,"op":"close","handle":1}\n'
      '{"n":7,"t":2,"op":"open","path":"' + REC_PATH + '","mode":"write","handle":2,"result":"ok"}\n'
      '{"n":8,"t":2,"op":"set-feature","handle":2,"out":"00c4080000000000","ok":true}\n'
      '{"n":9,"t":12,"op":"get-feature","handle":2,"reportId":0,"length":9,"ok":true,'
      '"in":"00b0081500000000ff"}\n'
      '{"n":10,"t":13,"op":"close","handle":2}\n'
      '{"n":11,"t":20,"op":"end"}\n')
write("recording_reader", "watch-and-take", REC_HEADER +
      '{"n":1,"t":0,"op":"generation","value":null}\n'
      '{"n":2,"t":0,"op":"list","class":"mouse","paths":null}\n'
      '{"n":3,"t":0,"op":"watch","class":"hid","watch":1,"started":true}\n'
      '{"n":4,"t":1500,"op":"take","watch":1,"events":[{"change":"arrival","path":"masked-path-1"},'
      '{"change":"removal","path":"x"}],"ended":false}\n'
      '{"n":5,"t":1501,"op":"read-input","handle":3,"capacity":64,"wait":-1,"ok":false,"in":""}\n'
      '{"n":6,"t":1502,"op":"open","path":"p","mode":"read-write","handle":0,'
      '"result":"permission-denied"}\n'
      '{"n":7,"t":1503,"op":"unwatch","watch":1}\n')
write("recording_reader", "wrong-number", REC_HEADER + '{"n":2,"t":0,"op":"generation","value":5}\n')
write("recording_reader", "header-only", REC_HEADER)
# a whole recorded console session of the engineering window
with open(os.path.join(HERE, "..", "tests", "replay", "data", "console.jsonl"), "rb") as f:
    write("recording_reader", "console-session", f.read())
