// CHidClient: the table of the HID device interfaces attached to the computer, for the Ostrel
// updater and for other programs (libostrelhid).
//
// CreateDeviceTable enumerates the interfaces of one interface class (every HID interface, the
// mice, or the keyboards), keeps those that pass its filter (vendor and product ids, version
// numbers) and records, per interface, its path, product and manufacturer strings, an
// identification text and its ids. Callers then address interfaces by their index in the table.
// An entry is one interface (one top-level collection), not one device.
//
// Texts are UTF-16 (char16_t), zero-terminated in fixed buffers. Results: 1 for success and 0 for
// failure; accessors give a null pointer or 0xFFFF for an index outside the table. Nothing throws.
//
// Report buffers (device I/O): the first byte is the report id (0 for a device without report
// ids) and the length counts that byte.
//
// Not safe for use from several threads at once on one object.
//
// Messages: a few members show a message ("Open failed" with a device path, the table listing
// "HID DEVICE LIST"). The library shows no window of its own: it hands the text and the caption to
// the message hook that the program set with SetMessageHook (a desktop program shows a box on its
// own window). Without a hook, "Open failed" goes to stderr as one line with the path, and the
// listing goes to stderr under its caption.
#pragma once

// C++20 or later; a client keeps the standard it chose (the pkg-config file sets none).
#if !defined(__cplusplus) || __cplusplus <= 201703L
#error "ostrel/hid_client.h needs C++20 or later: compile with -std=c++20 or a later standard"
#endif

#include <concepts>
#include <cstdint>

#include "ostrel/hid_export.h"

// A vendor and product id pair, as lists of them are given to CreateDeviceTable.
struct SUsbId {
    uint16_t VendorId;
    uint16_t ProductId;
};

// A 128-bit interface class identifier.
struct SGuid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const SGuid&, const SGuid&) = default;
};

// {4D1E55B2-F16F-11CF-88CB-001111000030}: every HID interface.
inline constexpr SGuid kHidInterfaceClass{
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// {378DE44C-56EF-11D1-BC8C-00A0C91405DD}: interfaces whose collection is a mouse.
inline constexpr SGuid kMouseInterfaceClass{
    0x378DE44C, 0x56EF, 0x11D1, {0xBC, 0x8C, 0x00, 0xA0, 0xC9, 0x14, 0x05, 0xDD}};
// {884B96C3-56EF-11D1-BC8C-00A0C91405DD}: interfaces whose collection is a keyboard.
inline constexpr SGuid kKeyboardInterfaceClass{
    0x884B96C3, 0x56EF, 0x11D1, {0xBC, 0x8C, 0x00, 0xA0, 0xC9, 0x14, 0x05, 0xDD}};

class OSTREL_HID_API CHidClient {
  public:
    static constexpr int kMaxDevices = 127;
    static constexpr int kPathUnits = 1024;
    static constexpr int kTextUnits = 128;
    static constexpr uint16_t kNoValue = 0xFFFF;

    // The object's reference to the process's HID services (held while the object lives).
    struct LibraryReference;
    // A device-change registration.
    struct NotifyRegistration;
    // The recipient of device-change messages: arrivals and removals of interfaces of
    // InterfaceClass. Called from DispatchNotify, on the thread that calls it.
    enum class DeviceChange { Arrival, Removal };
    class NotifyRecipient {
      public:
        virtual void OnDeviceChange(DeviceChange change, const char16_t* path) = 0;

      protected:
        ~NotifyRecipient() = default;
    };
    using WindowHandle = NotifyRecipient*;

    // Shows `text` under `caption` (both zero-terminated UTF-16) and returns once the user has
    // seen it. `context` is the value given to SetMessageHook.
    using MessageHook = void (*)(void* context, const char16_t* text, const char16_t* caption);
    // Sets the message hook of the process (nullptr: back to stderr). Set it before the members
    // that show messages run; they may call it from any thread that calls them.
    static void SetMessageHook(MessageHook hook, void* context);
    // An open device interface. Open gives one and Close takes it back; kInvalidHandle (all bits
    // set) stands for no handle. Handles belong to the process (any object closes them) and are
    // never given twice: a handle that was closed, and any value that Open never gave, is no
    // handle, and every member that takes it gives its failing result.
    struct OpenInterface;
    using DeviceHandle = std::intptr_t;
    static constexpr DeviceHandle kInvalidHandle = -1;

    // Takes the references to the HID services; LibrariesReady tells whether that worked. The
    // table starts empty.
    CHidClient();
    // Copies the whole table and takes references of its own; a device-change registration is
    // not copied.
    CHidClient(const CHidClient& other);
    CHidClient& operator=(const CHidClient& other);
    virtual ~CHidClient();

    // Each call replaces the whole table and returns 1 when at least one entry was recorded.
    // At most the first 127 interfaces of the class are examined, whether they pass or not.
    //
    // Mouse class if `mouse`, else every HID interface; records every interface when both ids
    // are 0, else those with exactly these ids.
    int CreateDeviceTable(uint16_t vendorId, uint16_t productId, bool mouse);
    // Mouse class, interfaces whose path holds "&mi_01&col03" skipped; records ids in the list.
    int CreateDeviceTable(const SUsbId* ids, int idCount);
    // ... and lowest <= version <= highest.
    int CreateDeviceTable(const SUsbId* ids, int idCount, uint16_t lowestVersion,
                          uint16_t highestVersion);
    // ... and (version's high byte == family's high byte, or lowest <= version <= highest).
    int CreateDeviceTable(const SUsbId* ids, int idCount, uint16_t lowestVersion,
                          uint16_t highestVersion, uint16_t familyVersion);
    // ... and the version in the version list.
    int CreateDeviceTable(const SUsbId* ids, int idCount, const uint16_t* versions,
                          int versionCount);
    // Every HID interface if `hid`, else the keyboards; records versions in the list, whatever
    // the ids. Nothing skipped.
    int CreateDeviceTable(const uint16_t* versions, int versionCount, bool hid);

    // Integer arguments are ids and versions, never a version list: without these two, a literal
    // 0 (CreateDeviceTable(0, 0, false), CreateDeviceTable(ids, n, 0, 0)) would be taken as a
    // null version list. They take only integer types, so that every call with two uint16_t (or a
    // pointer) binds as before, and a call with mixed integer types binds here instead of being
    // ambiguous.
    template <std::integral Vendor, std::integral Product>
    int CreateDeviceTable(Vendor vendorId, Product productId, bool mouse) {
        return CreateDeviceTable(static_cast<uint16_t>(vendorId), static_cast<uint16_t>(productId),
                                 mouse);
    }
    template <std::integral Lowest, std::integral Highest>
    int CreateDeviceTable(const SUsbId* ids, int idCount, Lowest lowestVersion,
                          Highest highestVersion) {
        return CreateDeviceTable(ids, idCount, static_cast<uint16_t>(lowestVersion),
                                 static_cast<uint16_t>(highestVersion));
    }

    // ---- Device I/O ----
    // Report buffers hold the report id in byte 0; lengths count it. On Linux feature reports go
    // through HIDIOCSFEATURE / HIDIOCGFEATURE of the interface's hidraw node, input reports are
    // read() from it.

    // Takes the references to the HID services that construction could not take. 1 when the
    // object holds both afterwards. LibrariesReady is not changed.
    int LoadDll();

    // Opens the interface of entry `index` for reading and writing (feature reports, and input
    // reports with Read); kInvalidHandle for an index outside the table or an interface that
    // cannot be opened. The caller owns the handle and gives it back with Close.
    DeviceHandle Open(int index);
    // Closes an open handle and gives 1; 0 for any other value (kInvalidHandle, 0, a handle
    // already closed, a made-up value). A Read by the handle that runs meanwhile on another thread
    // ends on the device it started with, whose node is then closed.
    int Close(DeviceHandle handle);

    // The most an input report read by handle delivers: `buffer` must hold this many bytes.
    static constexpr unsigned long kInputReportBytes = 256;
    // Reads one input report (at most 256 bytes) from an open handle; the bytes read, 0 for a
    // value that is no open handle or a failed read. BLOCKS until the device sends an input report
    // or goes away.
    unsigned long Read(DeviceHandle handle, void* buffer);
    // The same, waiting at most `milliseconds` (0: only a report that already waits); 0 when
    // none came in time.
    unsigned long ReadTimeout(DeviceHandle handle, void* buffer, int milliseconds);

    // By entry index, each opening the interface for the one transfer. When the table is empty
    // these three first build it with CreateDeviceTable(0, 0, false) (every HID interface); an
    // interface that cannot be opened shows "Open failed" with its path (see the message hook).
    //
    // Sends a feature report: 1 when the device took it.
    int Write(int index, void* buffer, unsigned long length);
    // Asks for a feature report (its id in byte 0): 1 when the device delivered it.
    int Read(int index, void* buffer, unsigned long length);
    // Reads one input report of at most `length` bytes; on success `length` becomes the bytes
    // read. BLOCKS until the device sends an input report or goes away.
    int ReadInputReport(int index, void* buffer, unsigned long& length);

    // Without table building and without a message.
    //
    // Sends a feature report. The result tells only whether the interface could be opened: 1
    // also when the device refused the report. Use Write to learn whether the device took it.
    int SetFeatureReport(int index, unsigned char* buffer, int length);
    // Asks for a feature report: 1 when the device delivered it.
    int GetFeatureReport(int index, unsigned char* buffer, int length);

    // The port digit of an interface path: the code of the character after the path's second '#'
    // minus '0' (not checked to be a digit: 'a' gives 49, the end of the path -48); -1 for a null
    // path or one with fewer than two '#'. For a hidraw path this is the USB port number.
    int GetAttachedPortNumber(const char16_t* path);
    // The same for entry `index`; -1 outside the table.
    int GetAttachedPortNumber(int index);

    // ---- Device-change notification ----
    // A registration watches the arrivals and removals of interfaces of InterfaceClass (that of
    // the last CreateDeviceTable call) through the udev monitor. Events are delivered to the
    // registration's recipient by DispatchNotify, on the thread that calls it: wait until
    // GetNotifyDescriptor() is readable (poll(), QSocketNotifier, g_unix_fd_add) and then call
    // DispatchNotify().
    //
    // Registers `recipient` (not null); 1 on success. A registration held before is ended.
    int RegisterNotify(WindowHandle recipient);
    // Ends the registration: 1 if one was ended, 0 if none was held. NotifyWindow is cleared.
    int UnRegisterNotify();
    // Ends the registration held and registers `recipient`; NotifyWindow keeps the recipient of
    // the last RegisterNotify, to which RecoverRegisterNotify goes back.
    int ReRegisterNotify(WindowHandle recipient);
    // Ends the registration held and registers NotifyWindow again; 1 also when there is no
    // NotifyWindow (nothing to do).
    int RecoverRegisterNotify();
    // The descriptor that becomes readable when events wait; -1 without a registration.
    int GetNotifyDescriptor() const;
    // Delivers the waiting events to the registration's recipient, without blocking; the number
    // delivered (0 without a registration).
    int DispatchNotify();

    // ---- Listing and descriptions ----
    // Shows the table through the message hook under "HID DEVICE LIST": kind 0 paths, product
    // strings and ids; 1 the paths; 2 the product strings; 3 the ids; 4 a block per entry; any
    // other kind "No Slection". At most 16383 characters, cut after a whole line.
    void ShowCurrentTable(int kind);
    // Writes the partner product's descriptions ("Corvane", "Corvane Gaming Mosue") as an entry
    // of the udev hardware database (etc/udev/hwdb.d/70-ostrel-corvane-usb.hwdb, -hid.hwdb for
    // the HID branch, below the library's description root: OSTREL_HWDB_ROOT as it is at this
    // call, "/" without it) when such a device is present. The entry is written atomically as a
    // file of its own: a symbolic link in its place is never followed (nothing is written and the
    // link stays). `branch` 0 matches the USB device, any other value its HID devices. 1 if at
    // least one present device (instance) was found, whether the file could be written or not;
    // the instance names go to SubKeyNames. Takes effect after `systemd-hwdb update` (or `udevadm
    // hwdb --update`) and `udevadm trigger` of the device, as root.
    int ModifyDeviceRegistry(int branch);
    // 1 if the vendor id is one of the maker's family of vendor ids; the product id is not looked
    // at.
    int IsVelmorProduct(uint16_t vendorId, uint16_t productId);

    // The product string of the device behind an open handle (at most 64 units), or " " when it
    // cannot be read (also for kInvalidHandle). The buffer is overwritten by the next call on the
    // same thread.
    const char16_t* Id2ProductString(DeviceHandle handle);
    // The manufacturer string (at most 64 units), or " ". Same buffer rule.
    const char16_t* Id2ManufactureString(DeviceHandle handle);
    // "VID=%04X, PID=%04X", for example "VID=1A2B, PID=00C3". Same buffer rule.
    const char16_t* Id2String(uint16_t vendorId, uint16_t productId);

    // Entry accessors, for an index from 0 to GetRecognizedDevices() - 1. The texts stay valid
    // until the next CreateDeviceTable call.
    const char16_t* GetDevice(int index) const;
    const char16_t* GetDeviceName(int index) const;
    const char16_t* GetVendorName(int index) const;
    const char16_t* GetDeviceID(int index) const;
    uint16_t GetDeviceVID(int index) const;
    uint16_t GetDevicePID(int index) const;
    uint16_t GetDeviceVer(int index) const;
    int GetRecognizedDevices() const;

    // The table, in this order. Entries at and above DeviceCount are left over from earlier
    // enumerations (or undefined after construction).
    int32_t DeviceCount;
    LibraryReference* HidLibrary;
    LibraryReference* SetupLibrary;
    SGuid InterfaceClass;  // class of the last enumeration; HID at construction
    NotifyRegistration* NotifyHandle;
    WindowHandle NotifyWindow;
    char16_t DevicePaths[kMaxDevices][kPathUnits];
    char16_t ProductNames[kMaxDevices][kTextUnits];
    char16_t VendorNames[kMaxDevices][kTextUnits];
    char16_t DeviceIdTexts[kMaxDevices][kTextUnits];
    char16_t SubKeyNames[kMaxDevices][kTextUnits];
    uint16_t VersionNumbers[kMaxDevices];
    uint16_t VendorIds[kMaxDevices];
    uint16_t ProductIds[kMaxDevices];
    int32_t LibrariesReady;  // 1 when the references were taken at construction
};
