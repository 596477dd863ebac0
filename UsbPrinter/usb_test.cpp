// USB listing and writing on the scripted backend: codes, endpoints, the driver hand-back.
#include "UsbPrinter/usb.h"

#include <gmock/gmock.h>
#include <json/json.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UsbPrinter/usb_fake.h"

namespace zavropos::usbprinter {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Checks listing and writing against the fake backend, with no real USB involved. The write tests
// run a table of devices and scripted failures and compare both the result code and the exact
// order of calls, which is how closing, releasing and handing back the driver are verified. The
// list tests fill a buffer with a marker, call the listing and look at the text, the count and
// what was left untouched. Small helpers build devices, call the functions under test and parse
// the JSON.
constexpr UsbEndpoint kBulkIn{0x81, 0x02};
constexpr UsbEndpoint kBulkOut{0x02, 0x02};
// Type 3 is not bulk, so this endpoint must not count as the IN that a printer interface needs.
constexpr UsbEndpoint kInterruptIn{0x83, 0x03};

// Five bytes, which is the 5 in the expected results and "bulk" entries below.
const std::vector<uint8_t> kBytes = {0x1B, 0x40, 'H', 'i', 0x0A};

int32_t write(FakeUsbBackend& usb, int32_t vid, int32_t pid,
              const std::vector<uint8_t>& bytes = kBytes) {
  return WriteUsbDevice(usb, vid, pid, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// One row of the write table: the bus and script to set up, the ids to ask for, and the code and
// journal expected.
struct WriteCase {
  const char* name;
  std::vector<FakeUsbDevice> devices;
  FakeUsbScript script;
  int32_t vid, pid;
  int32_t want;
  std::vector<std::string> wantCalls;
};

std::vector<WriteCase> writeCases() {
  // Despite its name this ends up with two interfaces of one setting each. The first has bulk OUT
  // only and must be skipped.
  FakeUsbDevice twoSettings = FakePrinter(0x0fe6, 0x811e, 1, {kBulkOut});
  UsbAltSetting second;
  second.bInterfaceNumber = 1;
  second.bInterfaceClass = 7;
  second.bInterfaceSubClass = 1;
  // The interrupt endpoint comes first and is ignored. OUT is 0x03 here rather than 0x02, so the
  // journal shows which interface was used.
  second.endpoints = {kInterruptIn, kBulkIn, {0x03, 0x02}};
  // Adds a second interface to configuration 0, not another alternate setting of the first one.
  twoSettings.configs[0].interfaces.push_back({second});

  FakeUsbDevice unreadable = FakePrinter(0x0fe6, 0x811e, 1, {kBulkIn, kBulkOut});
  // The endpoints are fine, so only the failing read of configuration 0 can lead to -4.
  unreadable.unreadableConfigs = {0};

  FakeUsbDevice notPrinter = FakePrinter(0x0fe6, 0x811e, 2, {kBulkIn, kBulkOut});
  // Neither class 8 nor subclass 2 is accepted for a printer, while both bulk endpoints are there.
  notPrinter.configs[0].interfaces[0][0].bInterfaceClass = 8;

  FakeUsbScript noStart;
  noStart.starts = false;
  FakeUsbScript claimFails;
  // Only the first claim is refused; the list then runs out and the claim after the detach
  // succeeds.
  claimFails.claimResults = {-3};
  // Copies the refused claim and adds a refused detach, so the write stops before a second claim.
  FakeUsbScript claimAndDetachFail = claimFails;
  claimAndDetachFail.detachResult = -12;
  FakeUsbScript claimFailsTwice;
  // Both claims are refused, the second one after a detach that worked, so the driver has to be
  // attached again.
  claimFailsTwice.claimResults = {-3, -6};
  FakeUsbScript bulkFails;
  bulkFails.bulkResult = -7;
  FakeUsbScript bulkFailsAfterDetach = bulkFails;
  // One refused claim forces a detach before the transfer fails, which puts the hand-back on the
  // failure path.
  bulkFailsAfterDetach.claimResults = {-6};

  const FakeUsbDevice standard = FakePrinter(0x0fe6, 0x811e, 1, {kBulkIn, kBulkOut});
  return {
      {"a standard printer (subclass 1) takes the bytes on its own OUT endpoint",
       {standard},
       {},
       0x0fe6,
       0x811e,
       5,
       {"start", "loglevel error", "open 0fe6:811e", "config 0", "claim 0", "bulk 0x02 5 1000ms",
        "release 0", "close 0fe6:811e", "exit"}},
      {"a printer of subclass 7 is found as well",
       {FakePrinter(0x0416, 0x5011, 7, {kBulkOut, kBulkIn}, 2)},
       {},
       0x0416,
       0x5011,
       5,
       {"start", "loglevel error", "open 0416:5011", "config 0", "claim 2", "bulk 0x02 5 1000ms",
        "release 2", "close 0416:5011", "exit"}},
      {"only the low 16 bits of the ids count",
       {standard},
       {},
       0x70fe6,
       0x3811e,
       5,
       {"start", "loglevel error", "open 0fe6:811e", "config 0", "claim 0", "bulk 0x02 5 1000ms",
        "release 0", "close 0fe6:811e", "exit"}},
      {"USB that cannot be started answers -1", {standard}, noStart, 0x0fe6, 0x811e, -1, {"start"}},
      {"a device that is not attached answers -2",
       {standard},
       {},
       0x04b8,
       0x0202,
       -2,
       {"start", "loglevel error", "open 04b8:0202", "exit"}},
      {"a setting without bulk IN is passed over for the next one that has both",
       {twoSettings},
       {},
       0x0fe6,
       0x811e,
       5,
       {"start", "loglevel error", "open 0fe6:811e", "config 0", "claim 1", "bulk 0x03 5 1000ms",
        "release 1", "close 0fe6:811e", "exit"}},
      {"a printer interface with bulk OUT but no bulk IN answers -4",
       {FakePrinter(0x0fe6, 0x811e, 1, {kBulkOut, kInterruptIn})},
       {},
       0x0fe6,
       0x811e,
       -4,
       {"start", "loglevel error", "open 0fe6:811e", "config 0", "close 0fe6:811e", "exit"}},
      {"a configuration that cannot be read answers -4",
       {unreadable},
       {},
       0x0fe6,
       0x811e,
       -4,
       {"start", "loglevel error", "open 0fe6:811e", "config 0", "close 0fe6:811e", "exit"}},
      {"a device without a printer interface answers -4",
       {notPrinter},
       {},
       0x0fe6,
       0x811e,
       -4,
       {"start", "loglevel error", "open 0fe6:811e", "config 0", "close 0fe6:811e", "exit"}},
      {"a claim refused while the driver holds on answers -5",
       {standard},
       claimAndDetachFail,
       0x0fe6,
       0x811e,
       -5,
       {"start", "loglevel error", "open 0fe6:811e", "config 0", "claim 0", "detach 0",
        "close 0fe6:811e", "exit"}},
      {"a claim refused after detaching answers -6 and gives the driver back",
       {standard},
       claimFailsTwice,
       0x0fe6,
       0x811e,
       -6,
       {"start", "loglevel error", "open 0fe6:811e", "config 0", "claim 0", "detach 0", "claim 0",
        "attach 0", "close 0fe6:811e", "exit"}},
      {"a detached driver is given back after the write",
       {standard},
       claimFails,
       0x0fe6,
       0x811e,
       5,
       {"start", "loglevel error", "open 0fe6:811e", "config 0", "claim 0", "detach 0", "claim 0",
        "bulk 0x02 5 1000ms", "release 0", "attach 0", "close 0fe6:811e", "exit"}},
      {"a failed transfer answers -7",
       {standard},
       bulkFails,
       0x0fe6,
       0x811e,
       -7,
       {"start", "loglevel error", "open 0fe6:811e", "config 0", "claim 0", "bulk 0x02 5 1000ms",
        "release 0", "close 0fe6:811e", "exit"}},
      {"a failed transfer after detaching still gives the driver back",
       {standard},
       bulkFailsAfterDetach,
       0x0fe6,
       0x811e,
       -7,
       {"start", "loglevel error", "open 0fe6:811e", "config 0", "claim 0", "detach 0", "claim 0",
        "bulk 0x02 5 1000ms", "release 0", "attach 0", "close 0fe6:811e", "exit"}},
  };
}

TEST(UsbDeviceWrite, AnswersEachCaseWithItsCodeAndCalls) {
  for (const WriteCase& c : writeCases()) {
    SCOPED_TRACE(c.name);
    // A new backend for each row, because the journal and the claim counter add up over a
    // backend's life.
    FakeUsbBackend usb;
    usb.devices = c.devices;
    usb.script = c.script;
    EXPECT_EQ(write(usb, c.vid, c.pid), c.want);
    // Compares the whole journal in order, so an extra, missing or swapped call fails the row even
    // if the code is right.
    EXPECT_EQ(usb.calls(), c.wantCalls);
    // The fake stores bytes only for a transfer that succeeds, so failing rows have no write to
    // compare.
    if (c.want >= 0) {
      EXPECT_THAT(usb.writes(), ElementsAre(kBytes));
    }
  }
}

TEST(UsbDeviceWrite, FindsADeviceByItsFullVendorId) {
  FakeUsbBackend usb;
  // Both devices share the product id and the low byte 0xB8 of the vendor id, and the wrong one
  // comes first. A comparison of that byte alone would pick it and write to 0x02 instead of 0x05.
  usb.devices = {FakePrinter(0x00b8, 0x0202, 1, {kBulkIn, kBulkOut}),
                 FakePrinter(0x04b8, 0x0202, 1, {kBulkIn, {0x05, 0x02}})};
  EXPECT_EQ(write(usb, 0x04b8, 0x0202), 5);
  EXPECT_THAT(usb.calls(), Contains("bulk 0x05 5 1000ms"));
}

TEST(UsbDeviceWrite, AnswersTheBytesTheDeviceTook) {
  FakeUsbBackend usb;
  usb.devices = {FakePrinter(0x0fe6, 0x811e, 1, {kBulkIn, kBulkOut})};
  // The device takes 3 of the 5 bytes; a short transfer is a success that returns its own count.
  usb.script.bulkTransferred = 3;
  EXPECT_EQ(write(usb, 0x0fe6, 0x811e), 3);
}

TEST(UsbDeviceWrite, RefusesMissingDataOrANegativeLengthWithoutOpeningAnything) {
  FakeUsbBackend usb;
  usb.devices = {FakePrinter(0x0fe6, 0x811e, 1, {kBulkIn, kBulkOut})};
  EXPECT_EQ(WriteUsbDevice(usb, 0x0fe6, 0x811e, nullptr, 4), -3);
  EXPECT_EQ(WriteUsbDevice(usb, 0x0fe6, 0x811e, kBytes.data(), -1), -3);
  // The arguments are checked before a session is started, so not even "start" is journaled.
  EXPECT_TRUE(usb.calls().empty());
  // Null is accepted when there is nothing to send, and the result is 0 bytes written.
  EXPECT_EQ(WriteUsbDevice(usb, 0x0fe6, 0x811e, nullptr, 0), 0);
}

// A device for the list tests. It has no configurations, since listing reads only the device
// descriptor and the strings.
FakeUsbDevice listed(uint16_t vid, uint16_t pid, std::string serial) {
  FakeUsbDevice d;
  d.descriptor.idVendor = vid;
  d.descriptor.idProduct = pid;
  d.descriptor.iManufacturer = 1;
  d.descriptor.iProduct = 2;
  // An empty serial means index 0, the USB way of saying there is no such string, rather than a
  // string that cannot be read.
  d.descriptor.iSerialNumber = serial.empty() ? 0 : 3;
  d.strings = {{1, "Maker"}, {2, "Receipt 80"}};
  if (!serial.empty()) d.strings[3] = serial;
  return d;
}

// Lists into a buffer of chars units and returns the text up to the first zero. chars must not be
// negative, as it becomes the size of the string.
std::u16string listInto(FakeUsbBackend& usb, int32_t cls, int32_t sub, int32_t* result,
                        int32_t chars = 4096) {
  // Filled with 'x' so that a zero found later must have been written by the call.
  std::u16string buffer(static_cast<std::size_t>(chars), u'x');
  *result = ListUsbDevices(usb, cls, sub, buffer.data(), chars);
  return buffer.substr(0, buffer.find(u'\0'));
}

Json::Value parse(const std::u16string& text) {
  // Narrowing each unit to a char loses nothing, because the listing is plain ASCII.
  std::string ascii(text.begin(), text.end());
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  // On a parse error the test is marked as failed and shows the text, but goes on with whatever
  // value was read.
  EXPECT_TRUE(reader->parse(ascii.data(), ascii.data() + ascii.size(), &v, &errors)) << ascii;
  return v;
}

TEST(UsbDeviceList, ListsEveryOpenableDeviceWithAllSevenMembers) {
  FakeUsbBackend usb;
  usb.devices = {listed(0x0fe6, 0x811e, "SN-1"), listed(0x04b8, 0x0202, "")};
  int32_t n = 0;
  Json::Value list = parse(listInto(usb, 0, 0, &n));
  // ASSERT stops the test here, so the indexing below is not done on a list of the wrong size.
  ASSERT_EQ(n, 2);
  ASSERT_TRUE(list.isArray());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["idVendor"].asInt(), 0x0fe6);
  EXPECT_EQ(list[0]["idProduct"].asInt(), 0x811e);
  EXPECT_EQ(list[0]["Manufacturer"].asString(), "Maker");
  EXPECT_EQ(list[0]["Product"].asString(), "Receipt 80");
  EXPECT_EQ(list[0]["SerialNumber"].asString(), "SN-1");
  EXPECT_EQ(list[1]["SerialNumber"].asString(), "");
  for (const Json::Value& d : list) {
    // JsonCpp returns member names sorted, with capitals before small letters, so the order in
    // which they were set does not matter.
    EXPECT_EQ(d.getMemberNames(),
              (std::vector<std::string>{"Manufacturer", "Product", "SerialNumber", "bDeviceClass",
                                        "bDeviceSubClass", "idProduct", "idVendor"}));
  }
  // Each device is closed before the next one is opened, and the session ends last.
  EXPECT_THAT(usb.calls(), ElementsAre("start", "list", "open 0fe6:811e", "close 0fe6:811e",
                                       "open 04b8:0202", "close 04b8:0202", "exit"));
}

TEST(UsbDeviceList, WritesIndentedJsonText) {
  FakeUsbBackend usb;
  usb.devices = {listed(1, 2, "S")};
  // A nonzero class shows that the field comes from the descriptor, next to a subclass left at 0.
  usb.devices[0].descriptor.bDeviceClass = 7;
  int32_t n = 0;
  // Pins the exact layout: three spaces a level, " : " between name and value, sorted names and a
  // line break at the end.
  EXPECT_EQ(listInto(usb, 0, 0, &n),
            u"[\n   {\n      \"Manufacturer\" : \"Maker\",\n      \"Product\" : \"Receipt 80\",\n"
            u"      \"SerialNumber\" : \"S\",\n      \"bDeviceClass\" : 7,\n"
            u"      \"bDeviceSubClass\" : 0,\n      \"idProduct\" : 2,\n      \"idVendor\" : 1\n"
            u"   }\n]\n");
}

TEST(UsbDeviceList, FiltersByDeviceClassAndSubclass) {
  FakeUsbBackend usb;
  usb.devices = {listed(1, 1, "a"), listed(2, 2, "b"), listed(3, 3, "c")};
  usb.devices[1].descriptor.bDeviceClass = 7;
  usb.devices[2].descriptor.bDeviceClass = 7;
  usb.devices[2].descriptor.bDeviceSubClass = 1;
  struct Case {
    int32_t cls, sub;
    std::vector<int> wantVendors;
  };
  // Zero lets any value through, and otherwise only the low 8 bits count: 0x107 and 0x201 act as 7
  // and 1, so that row finds the same device as 7/1.
  for (const Case& c : std::vector<Case>{{0, 0, {1, 2, 3}},
                                         {7, 0, {2, 3}},
                                         {7, 1, {3}},
                                         {0, 1, {3}},
                                         {0x107, 0x201, {3}},
                                         {9, 0, {}}}) {
    SCOPED_TRACE(std::to_string(c.cls) + "/" + std::to_string(c.sub));
    // A value the listing does not return, so the count checked below must come from the call.
    int32_t n = -9;
    std::u16string text = listInto(usb, c.cls, c.sub, &n);
    EXPECT_EQ(n, static_cast<int32_t>(c.wantVendors.size()));
    // With no match the text is JSON null instead of an empty array, so it is compared directly.
    if (c.wantVendors.empty()) {
      EXPECT_EQ(text, u"null\n");
      continue;
    }
    std::vector<int> vendors;
    for (const Json::Value& d : parse(text)) vendors.push_back(d["idVendor"].asInt());
    EXPECT_EQ(vendors, c.wantVendors);
  }
}

TEST(UsbDeviceList, LeavesOutDevicesThatDoNotOpenAndEmptiesUnreadableStrings) {
  FakeUsbBackend usb;
  usb.devices = {listed(1, 1, "a"), listed(2, 2, "b"), listed(3, 3, "c")};
  // This device is left out of both the JSON and the count, so device 2 becomes entry 0.
  usb.devices[0].opens = false;
  // The product index stays set while its string is gone, so the read fails and the member becomes
  // empty instead of missing.
  usb.devices[1].strings.erase(2);
  // The last letter is two bytes in UTF-8, and each byte is replaced, which gives two question
  // marks.
  usb.devices[2].strings[1] = "Fabricant\xC3\xA9";
  int32_t n = 0;
  Json::Value list = parse(listInto(usb, 0, 0, &n));
  ASSERT_EQ(n, 2);
  EXPECT_EQ(list[0]["idVendor"].asInt(), 2);
  EXPECT_EQ(list[0]["Product"].asString(), "");
  EXPECT_EQ(list[0]["Manufacturer"].asString(), "Maker");
  EXPECT_EQ(list[1]["Manufacturer"].asString(), "Fabricant??");
}

TEST(UsbDeviceList, AnEmptyListIsNullAndALineBreak) {
  FakeUsbBackend usb;
  int32_t n = -9;
  EXPECT_EQ(listInto(usb, 0, 0, &n), u"null\n");
  EXPECT_EQ(n, 0);
  // A device list that fails looks the same to the caller as an empty bus: count 0 and the same
  // text.
  usb.script.listResult = -1;
  EXPECT_EQ(listInto(usb, 0, 0, &n), u"null\n");
  EXPECT_EQ(n, 0);
}

TEST(UsbDeviceList, USBThatCannotBeStartedAnswersMinusOneWithTheBufferZeroed) {
  FakeUsbBackend usb;
  usb.script.starts = false;
  std::u16string buffer(64, u'x');
  EXPECT_EQ(ListUsbDevices(usb, 0, 0, buffer.data(), 64), -1);
  // The buffer is zeroed before USB is started, so the failure leaves no 'x' behind.
  EXPECT_EQ(buffer, std::u16string(64, u'\0'));
}

TEST(UsbDeviceList, ABufferTooSmallIsZeroedAndNothingPastItIsTouched) {
  FakeUsbBackend usb;
  usb.devices = {listed(1, 2, "S")};
  int32_t n = 0;
  // The length of the text plus its terminating zero, which is the smallest size that works.
  const std::size_t need = listInto(usb, 0, 0, &n).size() + 1;
  // The first size holds the text but not its zero, the tightest case that must still be refused.
  for (std::size_t size : {need - 1, std::size_t{1}, std::size_t{5}}) {
    // The 8 extra units lie past the size passed in and must keep their 'x'.
    std::u16string buffer(size + 8, u'x');
    EXPECT_EQ(ListUsbDevices(usb, 0, 0, buffer.data(), static_cast<int32_t>(size)), -2);
    EXPECT_EQ(buffer.substr(0, size), std::u16string(size, u'\0'));
    EXPECT_EQ(buffer.substr(size), std::u16string(8, u'x'));
  }
  // One unit more than is passed as the size, to show that the zero is the last thing written.
  std::u16string exact(need + 1, u'x');
  EXPECT_EQ(ListUsbDevices(usb, 0, 0, exact.data(), static_cast<int32_t>(need)), 1);
  EXPECT_EQ(exact[need - 1], u'\0');
  EXPECT_EQ(exact[need], u'x');
}

TEST(UsbDeviceList, NoBufferOrNoSizeAnswersMinusTwoWithoutStartingUsb) {
  FakeUsbBackend usb;
  usb.devices = {listed(1, 2, "S")};
  std::u16string buffer(4, u'x');
  EXPECT_EQ(ListUsbDevices(usb, 0, 0, nullptr, 100), -2);
  EXPECT_EQ(ListUsbDevices(usb, 0, 0, buffer.data(), 0), -2);
  EXPECT_EQ(ListUsbDevices(usb, 0, 0, buffer.data(), -4), -2);
  // With a size of zero or less the call may not even zero the buffer, so it stays as it was.
  EXPECT_EQ(buffer, u"xxxx");
  EXPECT_THAT(usb.calls(), Not(Contains("start")));
}

}  // namespace
}  // namespace zavropos::usbprinter
