// The udev rule of the package, evaluated on sysfs fixture trees by a small model of udev's rule
// matching (the keys the rule uses, with udev's meaning): a hidraw node gets the uaccess tag when
// the USB device nearest above it, through a usbhid interface, reports chip 0x3300 or 0x3301;
// never because of a hub, a Bluetooth adapter or another ancestor further up.
//
// The model, as udev(7) describes it: rules are read in order; a rule applies when all its match
// keys match. SUBSYSTEM, ACTION and ENV match the event's device; SUBSYSTEMS, DRIVERS and ATTRS
// are parent keys: udev walks up from the device itself and takes the first device on which all
// the parent keys of the rule match. "$attr{x}" in an assignment reads x of the device that the
// parent keys selected. A key the model does not know fails the test, so that a new key in the
// rule is modelled before it is trusted.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/hid_descriptors.h"
#include "tests/support/sysfs_tree.h"

namespace {

namespace fs = std::filesystem;
using hidraw_test::kPci;
using hidraw_test::SysfsTree;
using hidraw_test::UsbUevent;

struct Key {
    std::string name;       // "SUBSYSTEMS", "ATTRS", ...
    std::string attribute;  // x of ATTRS{x} and ENV{x}
    std::string op;         // "==", "!=", "=", "+="
    std::string value;
};

using Rule = std::vector<Key>;

// One rule per line; comments and blank lines skipped. Keys: NAME[{attr}] op "value", separated
// by commas.
std::vector<Rule> ReadRules(const fs::path& file) {
    std::ifstream in(file);
    std::vector<Rule> rules;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        Rule rule;
        std::size_t pos = start;
        while (pos < line.size()) {
            Key key;
            std::size_t opAt = line.find_first_of("=!+", pos);
            std::size_t quote = line.find('"', opAt);
            std::size_t close = line.find('"', quote + 1);
            if (opAt == std::string::npos || quote == std::string::npos ||
                close == std::string::npos) {
                ADD_FAILURE() << "cannot read: " << line;
                return {};
            }
            std::string name = line.substr(pos, opAt - pos);
            std::size_t brace = name.find('{');
            key.name = name.substr(0, brace);
            if (brace != std::string::npos)
                key.attribute = name.substr(brace + 1, name.size() - brace - 2);
            key.op = line.substr(opAt, quote - opAt);
            key.value = line.substr(quote + 1, close - quote - 1);
            rule.push_back(key);
            pos = line.find_first_not_of(", \t", close + 1);
        }
        rules.push_back(rule);
    }
    return rules;
}

std::string LinkName(const fs::path& link) {
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.filename().string();
}

std::optional<std::string> Attribute(const fs::path& device, const std::string& name) {
    std::ifstream in(device / name);
    if (!in)
        return std::nullopt;
    std::string value;
    std::getline(in, value);
    return value;
}

bool Glob(const std::string& pattern, const std::string& value) {
    return ::fnmatch(pattern.c_str(), value.c_str(), 0) == 0;
}

struct Event {
    std::string action;
    fs::path device;      // the device's folder in sysfs
    fs::path sysDevices;  // where the walk up ends
    std::map<std::string, std::string> env;
    std::set<std::string> tags;
};

bool IsParentKey(const std::string& name) {
    return name == "SUBSYSTEMS" || name == "DRIVERS" || name == "ATTRS";
}

bool ParentKeyMatches(const Key& key, const fs::path& device) {
    if (key.op != "==") {
        ADD_FAILURE() << "the model knows parent keys with == only: " << key.name;
        return false;
    }
    if (key.name == "SUBSYSTEMS")
        return Glob(key.value, LinkName(device / "subsystem"));
    if (key.name == "DRIVERS")
        return Glob(key.value, LinkName(device / "driver"));
    auto value = Attribute(device, key.attribute);
    return value && Glob(key.value, *value);
}

// The first device from the event's device upwards on which all parent keys match; the event's
// device itself when the rule has none; nothing when no device matches.
std::optional<fs::path> MatchParents(const Rule& rule, const Event& event) {
    for (fs::path device = event.device;; device = device.parent_path()) {
        bool all = true;
        for (const Key& key : rule) {
            if (IsParentKey(key.name) && !ParentKeyMatches(key, device))
                all = false;
        }
        if (all)
            return device;
        if (device == event.sysDevices || !device.has_parent_path() ||
            device.parent_path() == device) {
            return std::nullopt;
        }
    }
}

bool EventKeyMatches(const Key& key, const Event& event) {
    std::string value;
    if (key.name == "ACTION") {
        value = event.action;
    } else if (key.name == "SUBSYSTEM") {
        value = LinkName(event.device / "subsystem");
    } else if (key.name == "ENV") {
        auto it = event.env.find(key.attribute);
        value = it == event.env.end() ? std::string() : it->second;
    } else {
        ADD_FAILURE() << "the model does not know the key " << key.name;
        return false;
    }
    bool equal = Glob(key.value, value);
    return key.op == "==" ? equal : !equal;
}

std::string Substitute(const std::string& text, const fs::path& matched) {
    const std::string attr = "$attr{";
    std::size_t at = text.find(attr);
    if (at == std::string::npos)
        return text;
    std::size_t end = text.find('}', at);
    std::string name = text.substr(at + attr.size(), end - at - attr.size());
    return text.substr(0, at) + Attribute(matched, name).value_or("") +
           Substitute(text.substr(end + 1), matched);
}

// Runs the rules on the event; the tags it ends with.
std::set<std::string> Apply(const std::vector<Rule>& rules, Event event) {
    std::string skipTo;
    for (const Rule& rule : rules) {
        if (!skipTo.empty()) {
            if (rule.size() == 1 && rule[0].name == "LABEL" && rule[0].value == skipTo)
                skipTo.clear();
            continue;
        }
        std::optional<fs::path> matched = MatchParents(rule, event);
        if (!matched)
            continue;
        bool applies = true;
        for (const Key& key : rule) {
            bool isMatch = key.op == "==" || key.op == "!=";
            if (isMatch && !IsParentKey(key.name) && !EventKeyMatches(key, event))
                applies = false;
        }
        if (!applies)
            continue;
        for (const Key& key : rule) {
            if (key.name == "ENV" && key.op == "=") {
                event.env[key.attribute] = Substitute(key.value, *matched);
            } else if (key.name == "TAG" && key.op == "+=") {
                event.tags.insert(key.value);
            } else if (key.name == "GOTO" && key.op == "=") {
                skipTo = key.value;
            } else if (key.op == "=" || key.op == "+=") {
                if (key.name != "LABEL")
                    ADD_FAILURE() << "the model does not know the assignment " << key.name;
            }
        }
    }
    return event.tags;
}

class UdevRuleTest : public testing::Test {
  protected:
    // The subsystem and driver links that the kernel puts into every device folder.
    void Mark(const fs::path& device, const std::string& subsystem, const std::string& driver) {
        fs::path dir = tree_.Sys() / device;
        fs::create_directories(dir);
        fs::create_symlink(fs::path("../../../bus") / subsystem, dir / "subsystem");
        if (!driver.empty())
            fs::create_symlink(fs::path("../../../bus") / subsystem / "drivers" / driver,
                               dir / "driver");
    }

    // A USB device with one HID interface driven by `driver` and a hidraw node below it.
    fs::path AddUsbHid(const std::string& name, uint16_t bcd, int node,
                       const std::string& driver = "usbhid") {
        fs::path usb = tree_.AddUsbDevice({name, 0x1A2B, 0x00C3, bcd, 1, "Gaming Mouse", "Maker"});
        Mark(usb, "usb", "usb");
        fs::path ifc = tree_.AddUsbInterface(usb, 0);
        Mark(ifc, "usb", driver);
        return AddNode(ifc, node);
    }

    fs::path AddNode(const fs::path& parent, int node) {
        fs::path hid = tree_.AddHidNode(parent, "0003:1A2B:00C3.000" + std::to_string(node), node,
                                        hidraw_test::kBootMouse,
                                        UsbUevent(0x1A2B, 0x00C3, "Maker Gaming Mouse"));
        Mark(hid, "hid", "hid-generic");
        fs::path raw = hid / "hidraw" / ("hidraw" + std::to_string(node));
        Mark(raw, "hidraw", "");
        return raw;
    }

    std::set<std::string> Tags(const fs::path& device, const std::string& action = "add") {
        Event event;
        event.action = action;
        event.device = tree_.Sys() / device;
        event.sysDevices = tree_.Sys() / "devices";
        return Apply(rules_, event);
    }

    void SetUp() override {
        rules_ = ReadRules(OSTREL_UDEV_RULE);
        ASSERT_FALSE(rules_.empty());
        // The root hub: a USB device too, with the kernel's version as its release number.
        fs::path rootHub = fs::path(kPci);
        tree_.Write(tree_.Sys() / rootHub / "bcdDevice", "0601\n");
        Mark(rootHub, "usb", "usb");
    }

    SysfsTree tree_;
    std::vector<Rule> rules_;
};

const std::set<std::string> kAccess = {"uaccess"};
const std::set<std::string> kNothing = {};

TEST_F(UdevRuleTest, TheControllersNodesGetAccessOthersDoNot) {
    struct Case {
        const char* name;
        uint16_t bcd;
        std::set<std::string> tags;
    };
    const Case cases[] = {
        {"chip 0x3300", 0x3300, kAccess},
        {"chip 0x3301", 0x3301, kAccess},
        {"chip 0x3302", 0x3302, kNothing},
        {"another device", 0x7200, kNothing},
    };
    int node = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path raw = AddUsbHid("1-" + std::to_string(node + 1), c.bcd, node);
        EXPECT_EQ(Tags(raw), c.tags);
        EXPECT_EQ(Tags(raw, "remove"), kNothing);
        ++node;
    }
}

TEST_F(UdevRuleTest, OnlyTheNodeItselfIsTagged) {
    fs::path raw = AddUsbHid("1-2", 0x3300, 0);
    EXPECT_EQ(Tags(raw), kAccess);
    EXPECT_EQ(Tags(raw.parent_path().parent_path()), kNothing);  // the HID device
}

// A device behind a hub whose release number happens to be a chip id is not a controller.
TEST_F(UdevRuleTest, AHubWithAChipIdGivesItsDevicesNothing) {
    fs::path hub = tree_.AddUsbDevice({"1-3", 0x05E3, 0x0610, 0x3300, 1, "USB2.0 Hub", nullptr});
    Mark(hub, "usb", "usb");
    fs::path hubIfc = tree_.AddUsbInterface(hub, 0);
    Mark(hubIfc, "usb", "hub");
    fs::path mouse = AddUsbHid("1-3/1-3.1", 0x7200, 4);
    EXPECT_EQ(Tags(mouse), kNothing);
    fs::path controller = AddUsbHid("1-3/1-3.2", 0x3301, 5);
    EXPECT_EQ(Tags(controller), kAccess);
}

// A Bluetooth device reaches the computer through a USB adapter; the adapter's release number
// says nothing about the device.
TEST_F(UdevRuleTest, ABluetoothDeviceBehindAnAdapterWithAChipIdGetsNothing) {
    fs::path adapter = tree_.AddUsbDevice({"1-5", 0x8087, 0x0026, 0x3301, 2, nullptr, nullptr});
    Mark(adapter, "usb", "usb");
    fs::path adapterIfc = tree_.AddUsbInterface(adapter, 0);
    Mark(adapterIfc, "usb", "btusb");
    fs::path connection = adapterIfc / "bluetooth/hci0/hci0:256";
    fs::path hid = tree_.AddHidNode(connection, "0005:1A2B:00C3.0009", 9, hidraw_test::kBootMouse,
                                    "HID_ID=0005:00001A2B:000000C3\nHID_NAME=Pad\nHID_UNIQ=aa\n");
    Mark(hid, "hid", "hid-generic");
    fs::path raw = hid / "hidraw/hidraw9";
    Mark(raw, "hidraw", "");
    EXPECT_EQ(Tags(raw), kNothing);
}

}  // namespace
