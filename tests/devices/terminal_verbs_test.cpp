// keldoctl tavrun and clock-key against the simulated terminal and key.
#include "../platform/temp_root.h"
#include "cli/keldoctl.h"
#include "clock_key_sim.h"
#include "tavrun_sim.h"

#include <QCoreApplication>
#include <fstream>
#include <gtest/gtest.h>

using namespace keldo;

namespace {

struct Outcome {
    int status;
    QString out, err;
};
// Hands the verb two QTextStreams that write into the Outcome's strings, then returns its exit
// status with both texts.
Outcome run(const std::function<int(QTextStream&, QTextStream&)>& verb) {
    Outcome r;
    QTextStream out(&r.out), err(&r.err);
    r.status = verb(out, err);
    // Flushing pushes buffered text into r.out and r.err before r is returned.
    out.flush();
    err.flush();
    return r;
}

TEST(DeviceVerbs, TavrunAnswersAndExitStatus) {
    platform::testing::TempRoot root;
    sim::TavrunSimulator sim;
    // Only COM2 is mapped, and it goes to the simulator.
    std::ofstream(root.path() / "platform.cfg") << "[ports]\r\nCOM2=" << sim.device() << "\r\n";
    // The punch is queued before the status request, so the output's second line is the record.
    sim.queuePunch({{5, 3, 6, 8, 7, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4}});
    Outcome r = run([](auto& o, auto& e) {
        return cli::run({"tavrun", "status", "--port", "COM2"}, o, e);
    });
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Exit 0, with the status line followed by the waiting record.
    EXPECT_EQ(r.out, "Comunicação OK\n20060305;080709 - 12345678901234\n");

    // Every exchange goes unanswered from here on. The next call names the device path directly
    // instead of a COM name.
    sim.inject(sim::TavrunSimulator::Fault::Mute);
    r = run([&](auto& o, auto& e) {
        return cli::run({"tavrun", "beep1", "--port", QString::fromStdString(sim.device())}, o, e);
    });
    // An unanswered beep ends with exit status 1.
    EXPECT_EQ(r.status, 1);

    r = run([&](auto& o, auto& e) {
        return cli::run({"tavrun", "status", "--port", (root.path() / "none").c_str()}, o, e);
    });
    // A port that cannot open also gives 1, with the reason on err.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.startsWith("Não foi possível abrir porta ")) << r.err.toStdString();
}

TEST(DeviceVerbs, ClockKeyShowAndSetNow) {
    platform::testing::TempRoot root;
    // The seed and passwords 7, 8 and 9 are the same three values the simulated key is built with.
    std::ofstream(root.path() / "platform.cfg")
        << "[TIMEHASP]\r\nSEED=7\r\nPASSWORD1=8\r\nPASSWORD2=9\r\n";
    sim::ClockKeySimulator key({7, 8, 9});
    key.setClock(QDateTime(QDate(2005, 3, 7), QTime(10, 20, 30)));
    // clockKeyVerbWith runs the verb against the given key instead of the program's backend.
    Outcome r = run([&](auto& o, auto& e) { return cli::clockKeyVerbWith(key, {"--show"}, o, e); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Situação: Conectado\nData: 07/03/2005\nHora: 10:20:30\nLeitura de Data OK.\n");

    r = run([&](auto& o, auto& e) { return cli::clockKeyVerbWith(key, {"--set-now"}, o, e); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Data Atualizada com sucesso!.\nHora Atualizada com sucesso!\n");
    // --set-now writes the current time, so the key's clock lands within 2 seconds of now.
    EXPECT_LE(std::abs(key.clock().secsTo(QDateTime::currentDateTime())), 2);

    // The program's own backend reaches no key on this system.
    r = run([](auto& o, auto& e) { return cli::run({"clock-key", "--show"}, o, e); });
    // With no key reachable the verb exits with 1 after printing the not-connected state.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.startsWith("Situação: Não Conectado.")) << r.out.toStdString();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
