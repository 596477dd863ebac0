// Serial ports on pseudo-terminal pairs: line settings as the device reads them back, the
// exclusive open, the time-out rule, reads and writes, closing and the port names.
#include "platform/serial/serial.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "tests/fakes/scales/pty_scale.h"

namespace zavropos::serial {
namespace {

using fakes::PtyPair;

struct termios settingsOf(const PtyPair& pty) {
  struct termios t {};
  EXPECT_EQ(::tcgetattr(pty.Slave(), &t), 0);
  return t;
}

std::unique_ptr<Port> mustOpen(PortConfig config) {
  auto p = OpenPort(config);
  EXPECT_TRUE(p.ok()) << config.Name << ": " << p.error;
  return std::move(p.value);
}

TEST(SerialPort, LineSettingsAreWhatTheDeviceReadsBack) {
  struct Case {
    uint8_t size, parity, stop;
    int baud;
    tcflag_t csize;
    tcflag_t parityBits;  // of PARENB | PARODD | CMSPAR
    bool twoStops;
    speed_t speed;
  } cases[] = {
      {0, 0, 0, 9600, CS8, 0, false, B9600},  // only Name and Baud: 8N1
      {7, 'E', 1, 1200, CS7, PARENB, false, B1200},
      {7, 'O', 2, 19200, CS7, PARENB | PARODD, true, B19200},
      {8, 'M', 1, 115200, CS8, PARENB | PARODD | CMSPAR, false, B115200},
      {5, 'S', 2, 2400, CS5, PARENB | CMSPAR, true, B2400},
      {6, 'N', 1, 4800, CS6, 0, false, B4800},
  };
  for (const auto& c : cases) {
    PortConfig config{"", c.baud, 0, 0, c.size, c.parity, c.stop};
    // A pseudo-terminal always reads back 8 bits without parity: those two are checked on the
    // settings the port writes, everything else on what the device reads back.
    auto built = LineSettings(termios{}, config);
    ASSERT_TRUE(built.ok()) << built.error;
    EXPECT_EQ(built.value.c_cflag & CSIZE, c.csize);
    EXPECT_EQ(built.value.c_cflag & (PARENB | PARODD | CMSPAR), c.parityBits);
    PtyPair pty;
    config.Name = pty.SlavePath();
    auto port = mustOpen(config);
    ASSERT_TRUE(port);
    auto t = settingsOf(pty);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL | INPCK));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(::cfgetospeed(&t), c.speed);
    EXPECT_EQ(::cfgetispeed(&t), c.speed);
  }
}

TEST(SerialPort, BadSettingsFailAndLeaveNothingOpen) {
  struct Case {
    PortConfig config;
    const char* error;
  } cases[] = {
      {{"", 9600, 0, 0, 8, 'X', 1}, "unsupported parity setting"},
      {{"", 9600, 0, 0, 8, 'N', 3}, "unsupported stop bit setting"},
      {{"", 9600, 0, 0, 8, 'X', 3}, "unsupported parity setting"},  // parity is named first
      {{"", 9600, 0, 0, 8, 'N', 15}, "unsupported stop bit setting"},
      {{"", 9600, 0, 0, 9, 'N', 1}, "unsupported data size"},
      {{"", 9600, 0, 0, 4, 'N', 1}, "unsupported data size"},
      {{"", 0, 0, 0, 8, 'N', 1}, "unsupported baud rate"},
      {{"", 1234, 0, 0, 8, 'N', 1}, "unsupported baud rate"},
  };
  for (auto c : cases) {
    PtyPair pty;
    c.config.Name = pty.SlavePath();
    auto p = OpenPort(c.config);
    EXPECT_FALSE(p.ok());
    EXPECT_EQ(p.error, c.error);
    // Nothing stays open: the device opens again at once.
    auto again = OpenPort({pty.SlavePath(), 9600});
    EXPECT_TRUE(again.ok()) << again.error;
  }
}

TEST(SerialPort, OpenIsExclusiveUntilClose) {
  PtyPair pty;
  auto first = mustOpen({pty.SlavePath(), 9600});
  auto second = OpenPort({pty.SlavePath(), 9600});
  EXPECT_FALSE(second.ok());  // also when the tests run as root
  EXPECT_EQ(second.error, "device busy");
  EXPECT_TRUE(first->Close().ok());
  auto third = OpenPort({pty.SlavePath(), 9600});
  EXPECT_TRUE(third.ok()) << third.error;
}

TEST(SerialPort, CloseTwiceErrsAndReadAfterCloseNeverTouchesTheOldDescriptor) {
  PtyPair pty;
  auto port = mustOpen({pty.SlavePath(), 9600, 50'000'000});
  ASSERT_TRUE(port->Close().ok());
  auto again = port->Close();
  EXPECT_FALSE(again.ok());
  EXPECT_EQ(again.error, "port already closed");
  // The number the port had is handed to another file; the closed port must not read it.
  int other[2];
  ASSERT_EQ(::pipe(other), 0);
  ASSERT_EQ(::write(other[1], "x", 1), 1);
  uint8_t buf[8];
  auto r = port->Read(buf);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.value, 0u);
  auto w = port->Write(std::span<const uint8_t>(buf, 1));
  EXPECT_FALSE(w.ok());
  char left = 0;
  EXPECT_EQ(::read(other[0], &left, 1), 1);  // the byte is still there
  ::close(other[0]);
  ::close(other[1]);
}

TEST(SerialPort, PortWithoutDeviceAnswersInvalidPortOnRead) {
  Port never;
  uint8_t buf[4];
  auto r = never.Read(buf);
  EXPECT_EQ(r.value, 0u);
  EXPECT_EQ(r.error, "Invalid port on read");
  EXPECT_FALSE(never.Close().ok());
}

TEST(SerialPort, ReadTimeoutInWholeMilliseconds) {
  EXPECT_EQ(ReadTimeoutMillis(0), 0xFFFFFFFEu);
  EXPECT_EQ(ReadTimeoutMillis(-5), 0xFFFFFFFEu);
  EXPECT_EQ(ReadTimeoutMillis(1), 1u);
  EXPECT_EQ(ReadTimeoutMillis(999'999), 1u);
  EXPECT_EQ(ReadTimeoutMillis(250'000'000), 250u);
  EXPECT_EQ(ReadTimeoutMillis(250'999'999), 250u);
  EXPECT_EQ(ReadTimeoutMillis(INT64_MAX), 0xFFFFFFFEu);
}

TEST(SerialPort, QueuedBytesComeAtOnceAtMostTheBuffer) {
  PtyPair pty;
  auto port = mustOpen({pty.SlavePath(), 9600, 2'000'000'000});
  std::string sent(200, 'w');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);
  pty.Send(sent);
  while (pty.Pending() < 200) ::usleep(1000);
  uint8_t buf[128];
  auto first = port->Read(buf);
  ASSERT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(first.value, 128u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 128), sent.substr(0, 128));
  auto second = port->Read(buf);
  EXPECT_EQ(second.value, 72u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 72), sent.substr(128));
}

TEST(SerialPort, SilentLineGivesNoBytesAfterTheTimeout) {
  PtyPair pty;
  auto port = mustOpen({pty.SlavePath(), 9600, 20'000'000});
  uint8_t buf[16];
  auto r = port->Read(buf);
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value, 0u);
}

TEST(SerialPort, AReadWaitsForTheFirstByte) {
  PtyPair pty;
  auto port = mustOpen({pty.SlavePath(), 9600});  // no time-out
  std::thread late([&] {
    ::usleep(20000);
    pty.Send("P");
  });
  uint8_t buf[16];
  auto r = port->Read(buf);
  late.join();
  EXPECT_EQ(r.value, 1u);
  EXPECT_EQ(buf[0], 'P');
}

TEST(SerialPort, WritesArriveAndAStuckLineEndsAtTheWriteTimeout) {
  PtyPair pty;
  auto port = mustOpen({pty.SlavePath(), 9600, 0, 30'000'000});
  const uint8_t req[] = {0x04, 0x02, 0x31, 0x30, 0x03};
  auto w = port->Write(req);
  ASSERT_TRUE(w.ok()) << w.error;
  EXPECT_EQ(w.value, 5u);
  char got[8];
  EXPECT_EQ(::read(pty.Master(), got, sizeof got), 5);
  EXPECT_EQ(std::memcmp(got, req, 5), 0);
  // Nobody reads the master: the line fills up and the write gives up with what went out.
  std::vector<uint8_t> big(1 << 20, 'x');
  auto stuck = port->Write(big);
  EXPECT_FALSE(stuck.ok());
  EXPECT_EQ(stuck.error, "write timed out");
  EXPECT_LT(stuck.value, big.size());
}

TEST(SerialPort, CloseRestoresTheEarlierSettings) {
  PtyPair pty;
  struct termios before = settingsOf(pty);
  before.c_lflag |= ICANON | ECHO;
  ::cfsetospeed(&before, B2400);
  ::cfsetispeed(&before, B2400);
  ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &before), 0);
  auto port = mustOpen({pty.SlavePath(), 9600});
  EXPECT_FALSE(settingsOf(pty).c_lflag & ICANON);
  ASSERT_TRUE(port->Close().ok());
  auto after = settingsOf(pty);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_EQ(::cfgetospeed(&after), B2400);
}

TEST(SerialPort, PortNames) {
  PortMap map{{"COM3", "/dev/pts/77"}, {"COM9", ""}};
  struct Case {
    const char* name;
    const char* path;  // "" fails
  } cases[] = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"COM3", "/dev/pts/77"},
      {"\\\\.\\COM3", "/dev/pts/77"},
      {"COM1", "/dev/ttyS0"},
      {"COM12", "/dev/ttyS11"},
      {"\\\\.\\COM2", "/dev/ttyS1"},
      {"COM9", "/dev/ttyS8"},
      {"", ""},
      {"COM0", ""},
      {"COM", ""},
      {"COMx", ""},
      {"com1", ""},
      {"ttyS0", ""},
      {"\\\\.\\", ""},
  };
  for (const auto& c : cases) {
    auto p = DevicePath(c.name, map);
    if (*c.path) {
      EXPECT_TRUE(p.ok()) << c.name;
      EXPECT_EQ(p.value, c.path) << c.name;
    } else {
      EXPECT_FALSE(p.ok()) << c.name;
      EXPECT_EQ(p.error, std::string("invalid port name ") + c.name);
    }
  }
}

TEST(SerialPort, MappedNameOpensTheMappedDevice) {
  PtyPair pty;
  SetPortMapSource([&] { return PortMap{{"COM4", pty.SlavePath()}}; });
  auto port = OpenPort({"COM4", 9600});
  SetPortMapSource(nullptr);
  ASSERT_TRUE(port.ok()) << port.error;
  EXPECT_EQ(port.value->Path(), pty.SlavePath());
  auto missing = OpenPort({"/dev/zavro-no-such-port", 9600});
  EXPECT_FALSE(missing.ok());
}

TEST(SerialPort, AReadAndAWriteRunTogether) {
  PtyPair pty;
  auto port = mustOpen({pty.SlavePath(), 9600, 2'000'000'000});
  std::thread reader([&] {
    uint8_t buf[4];
    auto r = port->Read(buf);
    EXPECT_EQ(r.value, 1u);
  });
  const uint8_t a[] = {'a'};
  EXPECT_TRUE(port->Write(a).ok());
  char got;
  EXPECT_EQ(::read(pty.Master(), &got, 1), 1);
  pty.Send("z");
  reader.join();
}

}  // namespace
}  // namespace zavropos::serial
