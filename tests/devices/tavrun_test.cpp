// The terminal protocol, the session and the terminal panel against the
// simulated terminal on a real pseudo-terminal.
#include "../platform/temp_root.h"
#include "devices/tavrun_protocol.h"
#include "devices/tavrun_session.h"
#include "devices/tavrun_terminal.h"
#include "platform/serial_port.h"
#include "tavrun_sim.h"

#include <QCoreApplication>
#include <fstream>
#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::devices::tavrun;
using Bytes = std::vector<std::uint8_t>;
using Fault = sim::TavrunSimulator::Fault;

namespace {

// Six date bytes (day, month, two-digit year, hour, minute, second), so 5, 3, 6, 8, 7, 9 prints as
// 20060305;080709. Then fourteen card bytes that recordText prints one after another.
const Record kPunch{{5, 3, 6, 8, 7, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4}};

TEST(TavrunProtocol, RequestFrames) {
    // From these asserts, byte 2 is the command and byte 4 the data length, data starts at byte 5,
    // and the last byte is the XOR of all before it. So 0xAA ^ 0x20 ^ 0x01 ^ 0 ^ 0 gives 0x8B for
    // Status, and 0xAA ^ 0x20 ^ 0x02 gives 0x88 for Beep.
    EXPECT_EQ(buildRequest(Command::Status), (Bytes{0xAA, 0x20, 0x01, 0x00, 0x00, 0x8B}));
    EXPECT_EQ(buildRequest(Command::Beep), (Bytes{0xAA, 0x20, 0x02, 0x00, 0x00, 0x88}));
    // Sunday 5 March 2006 08:07:09: binary values, not BCD.
    const auto data = clockData(2006, 3, 5, 8, 7, 9, 0);
    const Bytes frame = buildRequest(Command::SetClock, data);
    // The seven clock bytes sit between the five header bytes and the checksum. The trailing 0 is
    // the weekday argument passed for this Sunday.
    EXPECT_EQ(Bytes(frame.begin() + 5, frame.end() - 1), (Bytes{5, 3, 6, 8, 7, 9, 0}));
    EXPECT_EQ(frame[4], 7);
    // Since the last byte is the XOR of the others, the XOR over the whole frame is zero.
    EXPECT_EQ(xorOf(frame), 0);
    // The length must fit its single byte, so 256 data bytes are refused with std::length_error.
    EXPECT_THROW(buildRequest(Command::SetClock, Bytes(256, 0)), std::length_error);
}

TEST(TavrunProtocol, AnswerChecks) {
    // A short answer: header, result byte 5 at zero, and byte 6 holding the XOR of the bytes
    // before it.
    const Bytes good{0xAA, 0x20, 0x02, 0x00, 0x00, 0x00, 0xAA ^ 0x20 ^ 0x02};
    Bytes withCode = good;
    // Setting the result to 3 and XOR-ing 3 into the checksum keeps the frame consistent, so
    // readAnswer reports the terminal's own code, here kInvalidCommand.
    withCode[5] = 3;
    withCode[6] ^= 3;
    Bytes corrupt = good;
    // Byte 3 changes without the checksum following, so the XOR check fails while the frame still
    // counts as answered.
    corrupt[3] = 0x40;
    // "answered" is false only when nothing arrived or the first byte is zero. A three-byte answer
    // counts as answered but fails its check.
    struct Case {
        const char* name;
        Bytes received;
        bool answered;
        int code;
    } cases[] = {
        {"clean", good, true, kOk},
        {"terminal code", withCode, true, kInvalidCommand},
        {"corrupted", corrupt, true, kChecksumError},
        {"nothing", {}, false, kNoAnswer},
        {"zero first byte", Bytes(7, 0), false, kNoAnswer},
        {"short answer", Bytes(good.begin(), good.begin() + 3), true, kChecksumError},
    };
    for (const Case& c : cases) {
        const Answer a = readAnswer(c.received, kShortAnswerLength);
        EXPECT_EQ(a.answered, c.answered) << c.name;
        EXPECT_EQ(a.resultCode, c.code) << c.name;
    }
    // These are the texts the panel shows in its status line, as the checksum test below expects
    // for kChecksumError.
    EXPECT_EQ(resultText(kChecksumError), "Erro de Check Sum");
    EXPECT_EQ(resultText(kPortNotSet), "Status COM não definido");
}

TEST(TavrunProtocol, RecordText) {
    EXPECT_EQ(recordText(kPunch), "20060305;080709 - 12345678901234");
    EXPECT_EQ(recordText(kPunch, false), "20060305;080709");
    // Only the last two digits of a longer number; card bytes unpadded.
    Record wide{{31, 12, 199, 23, 59, 100}, {10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}};
    EXPECT_EQ(recordText(wide), "20991231;235900 - 10000000000000255");
}

class TavrunLine : public ::testing::Test {
protected:
    // Each test gets a fresh simulator whose device() is a pseudo-terminal that the session opens
    // like a serial port.
    sim::TavrunSimulator sim;
};

TEST_F(TavrunLine, FramesOnTheWireAndAnswers) {
    // The second argument is a callback the session runs during an exchange; it is empty here.
    TavrunSession s(platform::makeSerialPort(sim.device()), {});
    std::string why;
    ASSERT_TRUE(s.open(why)) << why;
    // Right after open, before any exchange, lastResult still holds kPortNotSet.
    EXPECT_EQ(s.lastResult(), kPortNotSet);
    EXPECT_TRUE(s.exchange(Command::Status).ok());
    EXPECT_TRUE(s.exchange(Command::Beep).ok());
    ASSERT_EQ(sim.requests().size(), 2u);
    EXPECT_EQ(sim.requests()[0], (Bytes{0xAA, 0x20, 0x01, 0x00, 0x00, 0x8B}));
    EXPECT_EQ(sim.requests()[1], (Bytes{0xAA, 0x20, 0x02, 0x00, 0x00, 0x88}));

    // A count of 1 spoils only the next answer, so each injected fault below hits one exchange and
    // the one after it is clean.
    sim.inject(Fault::BadChecksum, 1);
    EXPECT_EQ(s.exchange(Command::Status).answer.resultCode, kChecksumError);
    // The simulator answers with the given code, and it comes through unchanged as
    // answer.resultCode.
    sim.inject(Fault::ResultCode, 1, std::nullopt, kByteCountError);
    EXPECT_EQ(s.exchange(Command::Status).answer.resultCode, kByteCountError);
    sim.inject(Fault::Mute, 1);
    auto mute = s.exchange(Command::Status);
    EXPECT_EQ(mute.outcome, TavrunSession::Outcome::NoAnswer);
    EXPECT_EQ(s.lastResult(), kNoAnswer);
    EXPECT_TRUE(s.exchange(Command::Status).ok()) << "the line recovers";

    s.close();
    // Once closed, the session reports NoAnswer without a port to write to.
    EXPECT_EQ(s.exchange(Command::Status).outcome, TavrunSession::Outcome::NoAnswer);
}

TEST_F(TavrunLine, NestedExchangeIsRefused) {
    TavrunSession* self = nullptr;
    TavrunSession::Outcome nested{};
    // The callback runs inside the Status exchange and tries a Beep on the same session. Clearing
    // self makes it try only once.
    TavrunSession s(platform::makeSerialPort(sim.device()), [&] {
        if (self) {
            nested = self->exchange(Command::Beep).outcome;
            self = nullptr;
        }
    });
    self = &s;
    std::string why;
    ASSERT_TRUE(s.open(why));
    EXPECT_TRUE(s.exchange(Command::Status).ok());
    // The nested call is refused as Busy and never reaches the wire: the simulator saw only the
    // Status request.
    EXPECT_EQ(nested, TavrunSession::Outcome::Busy);
    EXPECT_EQ(sim.requests().size(), 1u);
}

TEST_F(TavrunLine, ReadingTakesAWaitingPunchOnce) {
    TavrunSession s(platform::makeSerialPort(sim.device()), {});
    std::string why;
    ASSERT_TRUE(s.open(why));
    sim.queuePunch(kPunch);
    // One reading asks for status and, when a punch waits, fetches the record and takes it out of
    // the terminal, so the simulator's queue drops to zero.
    auto reading = s.readTerminal(false);
    EXPECT_TRUE(reading.answered);
    EXPECT_TRUE(reading.punchWaiting);
    ASSERT_TRUE(reading.record);
    EXPECT_EQ(recordText(*reading.record), "20060305;080709 - 12345678901234");
    EXPECT_EQ(sim.punchesWaiting(), 0u);
    // A second reading still answers but finds no punch waiting.
    reading = s.readTerminal(false);
    EXPECT_TRUE(reading.answered);
    EXPECT_FALSE(reading.punchWaiting);

    // A record that arrives corrupted is not closed: the punch stays in the
    // terminal and the next reading gets it.
    sim.queuePunch(kPunch);
    sim.clearRequests();
    // The third argument limits the fault to ReadRecord, so the status request before it is
    // answered cleanly.
    sim.inject(Fault::BadChecksum, 1, Command::ReadRecord);
    reading = s.readTerminal(false);
    // A record that fails its checksum makes the whole reading count as unanswered.
    EXPECT_FALSE(reading.answered);
    EXPECT_EQ(sim.punchesWaiting(), 1u);
    EXPECT_EQ(sim.requests().size(), 2u) << "no record-done after a bad record";
    // The next, clean reading gets the same punch that stayed in the terminal.
    reading = s.readTerminal(false);
    ASSERT_TRUE(reading.record);
    EXPECT_EQ(sim.punchesWaiting(), 0u);
}

TEST(TavrunPorts, ComNamesFollowPlatformConfig) {
    platform::testing::TempRoot root;
    // With no platform.cfg entry, COM n maps to /dev/ttyS(n-1), and "com2" in lower case maps the
    // same way.
    EXPECT_EQ(platform::comPortDevice(1), "/dev/ttyS0");
    EXPECT_EQ(platform::comPortDevice("com2"), "/dev/ttyS1");
    // Once the file is written into the temp root, its [ports] entry replaces the default for
    // COM1; CR LF line ends are read.
    std::ofstream(root.path() / "platform.cfg") << "[ports]\r\nCOM1=/dev/pts/77\r\n";
    EXPECT_EQ(platform::comPortDevice("COM1"), "/dev/pts/77");
    // A device path that is not a COM name passes through unchanged.
    EXPECT_EQ(platform::comPortDevice("/dev/ttyUSB0"), "/dev/ttyUSB0");
}

// The panel, driven as the window drives it, with the poll fired by hand.
class TavrunPanel : public ::testing::Test {
protected:
    TavrunPanel() {
        // COM1 is the simulator's pseudo-terminal and COM2 a path that does not exist, so choosing
        // port 2 fails to open.
        std::ofstream(root.path() / "platform.cfg")
            << "[ports]\r\nCOM1=" << sim.device() << "\r\nCOM2=" << (root.path() / "none").string()
            << "\r\n";
    }
    std::unique_ptr<TavrunTerminal> make() {
        TavrunTerminal::Hooks hooks;
        // processEvents lets the panel pump Qt events while it waits. now pins the clock the panel
        // sends and stamps on log lines. error collects messages such as the port failure.
        hooks.processEvents = [] { QCoreApplication::processEvents(); };
        hooks.now = [this] { return now; };
        hooks.error = [this](const QString& e) { errors << e; };
        return std::make_unique<TavrunTerminal>(hooks);
    }
    platform::testing::TempRoot root;
    sim::TavrunSimulator sim;
    // Sunday 5 March 2006 08:07:09, so setClock sends {5, 3, 6, 8, 7, 9, 0}.
    QDateTime now{QDate(2006, 3, 5), QTime(8, 7, 9)};
    QStringList errors;
};

TEST_F(TavrunPanel, SetClockSendsThePcTimeAndRestartsThePoll) {
    auto t = make();
    // No open call comes first: the panel opens COM1 when the command needs it.
    EXPECT_TRUE(t->setClock());
    EXPECT_EQ(sim.clockSet(), (Bytes{5, 3, 6, 8, 7, 9, 0}));
    EXPECT_EQ(t->statusLine(), "Data/hora enviada");
    // After the clock is set, the poll timer runs again every 500 ms.
    EXPECT_TRUE(t->pollTimer().isActive());
    EXPECT_EQ(t->pollTimer().interval(), 500);
}

TEST_F(TavrunPanel, MuteTerminalLogsErrorsAndClearsPastTenLines) {
    auto t = make();
    // Without a count the fault lasts for every exchange.
    sim.inject(Fault::Mute);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_FALSE(t->statusPoll());
        EXPECT_EQ(t->statusLine(), "Equipamento não detectado.");
        // Each failed poll appends one log line stamped with the now hook's time.
        EXPECT_EQ(t->log().size(), i);
    }
    EXPECT_EQ(t->log().last(), "Erro - 05/03/2006 08:07:09");
    // The eleventh failed poll leaves the log empty instead of growing it past ten lines.
    t->statusPoll();
    EXPECT_TRUE(t->log().isEmpty());
}

TEST_F(TavrunPanel, ChecksumErrorAfterTheStatusRequestIsShown) {
    auto t = make();
    sim.queuePunch(kPunch);
    // kForever spoils every Beep answer, and the queued punch makes the poll send one, so the
    // status line shows that Beep's checksum error.
    sim.inject(Fault::BadChecksum, sim::TavrunSimulator::kForever, Command::Beep);
    t->statusPoll();
    EXPECT_EQ(t->statusLine(), "Erro de Check Sum");
}

TEST_F(TavrunPanel, PunchIsLoggedWithItsRecordAndBeeped) {
    auto t = make();
    sim.queuePunch(kPunch);
    // A poll that finds a punch returns true, shows the record with its card in the record line,
    // and logs it after the now hook's time.
    EXPECT_TRUE(t->statusPoll());
    EXPECT_EQ(t->recordLine(), "20060305;080709 - 12345678901234");
    ASSERT_EQ(t->log().size(), 1);
    EXPECT_EQ(t->log()[0], "  ponto: 08:07:09 20060305;080709 - 12345678901234");
    // After this one punch poll the simulator's beeps() reads 2.
    EXPECT_EQ(sim.beeps(), 2);
    EXPECT_EQ(t->statusLine(), "Comunicação OK");
}

TEST_F(TavrunPanel, ReadClockConsumesAWaitingPunchWithoutLoggingIt) {
    auto t = make();
    sim.queuePunch(kPunch);
    // readClock shows the record without the card number and logs nothing, yet still takes the
    // punch out of the terminal.
    EXPECT_TRUE(t->readClock());
    EXPECT_EQ(t->recordLine(), "20060305;080709");
    EXPECT_TRUE(t->log().isEmpty());
    EXPECT_EQ(sim.punchesWaiting(), 0u);
    const auto r = sim.requests();
    // Three requests went out. Byte 2 is the command byte, as in the Status and Beep frames, so
    // the second and third carry commands 0x0A and 0x0C.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1][2], 0x0A);
    EXPECT_EQ(r[2][2], 0x0C);
}

TEST_F(TavrunPanel, RelayPulseAndPortErrors) {
    auto t = make();
    // relay() switches the relay on and starts a 1000 ms timer that ends the pulse.
    EXPECT_TRUE(t->relay());
    EXPECT_TRUE(sim.relayOn());
    EXPECT_TRUE(t->relayTimer().isActive());
    EXPECT_EQ(t->relayTimer().interval(), 1000);
    // Firing the timer by hand ends the pulse: the relay turns off and the timer stops.
    emit t->relayTimer().timeout({});
    EXPECT_FALSE(sim.relayOn());
    EXPECT_FALSE(t->relayTimer().isActive());

    // togglePort closes the port that relay() opened.
    t->togglePort();
    EXPECT_FALSE(t->isOpen());
    t->setPortNumber(2);
    // Port 2 cannot open, so beep fails and the error hook receives exactly one message naming COM
    // 2.
    EXPECT_FALSE(t->beep(2));
    EXPECT_EQ(errors, QStringList{"Não foi possível abrir porta COM 2!"});
    t->setPortNumber(1);
    // Back on port 1, the next command opens the port again and succeeds.
    EXPECT_TRUE(t->beep(2));
    EXPECT_EQ(t->statusLine(), "Bip 2 enviado");
}

} // namespace

int main(int argc, char** argv) {
    // The application object exists before any test, so processEvents and timers have one to work
    // with.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
