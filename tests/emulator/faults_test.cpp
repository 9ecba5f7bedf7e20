/*
 * Injects faults into the virtual controller and checks that each lasts as long as asked, then
 * stops. The faults are answer changes, failures counted per transfer kind, hangs that park a
 * worker thread until released, refused or ignored boot requests, and unplug and replug. Most
 * faults are set between Send and Receive, so they act on the answer read next. The log tests
 * check that every transfer is recorded with its kind, interface, path, bytes, result, time and
 * mode, and that a stale handle never reaches the log. The last test sets faults from the main
 * thread while another thread keeps transferring.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/worker.h"
#include "rig.h"

namespace emulator {
namespace {

using platform::Millis;
using testing::BlockReport;
using testing::Bytes;
using testing::Rig;

const Bytes kFirmwareVersion = {0xC4, 0x08, 0x00};
// The clean answer to kFirmwareVersion: status 0xB0, the echoed 08 00, and 0x15 in byte 4.
const Bytes kVersionAnswer = {0x00, 0xB0, 0x08, 0x00, 0x15, 0x00, 0x00, 0x00, 0x00};
// In the flash cycle tests this command erases the image and the device leaves the bus to come
// back in its boot loader.
const Bytes kBootRequest = {0xC4, 0x05, 0x10, 0x00, 0x00};

// inject runs after the command is sent and before its answer is read.
struct AnswerFaultCase {
    const char* what;
    std::function<void(VirtualController&)> inject;
    Bytes answer;
};

TEST(Faults, AnswerFaultsChangeOneAnswerThenStop) {
    // Each fault touches one byte: wrong echo moves 0x08 to 0x09, wrong sector echo moves byte 3
    // to 0x01, and wrong checksum echo puts 0xEA, the bitwise complement of 0x15, in byte 4.
    // Garbage is a fixed pattern, so it can be compared exactly.
    const std::vector<AnswerFaultCase> cases = {
        {"nothing", [](VirtualController&) {}, kVersionAnswer},
        {"no answer",
         [](VirtualController& c) { c.AnswerNothing(1); },
         {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"garbage",
         [](VirtualController& c) { c.AnswerGarbage(1); },
         {0x00, 0x5C, 0xE3, 0x17, 0x8A, 0x2F, 0xD4, 0x61, 0x99}},
        {"wrong status",
         [](VirtualController& c) { c.AnswerStatus(0xB2, 1); },
         {0x00, 0xB2, 0x08, 0x00, 0x15, 0x00, 0x00, 0x00, 0x00}},
        {"busy",
         [](VirtualController& c) { c.BusyFor(1); },
         {0x00, 0xB1, 0x08, 0x00, 0x15, 0x00, 0x00, 0x00, 0x00}},
        {"wrong echo",
         [](VirtualController& c) { c.WrongEcho(); },
         {0x00, 0xB0, 0x09, 0x00, 0x15, 0x00, 0x00, 0x00, 0x00}},
        {"wrong sector echo",
         [](VirtualController& c) { c.WrongSectorEcho(); },
         {0x00, 0xB0, 0x08, 0x01, 0x15, 0x00, 0x00, 0x00, 0x00}},
        {"wrong checksum echo",
         [](VirtualController& c) { c.WrongChecksumEcho(); },
         {0x00, 0xB0, 0x08, 0x00, 0xEA, 0x00, 0x00, 0x00, 0x00}},
        {"exact bytes",
         [](VirtualController& c) {
             // A short exact answer is padded with zeros to nine bytes, as the expected bytes
             // below show.
             c.AnswerWith({0x00, 0xB0, 0x0A, 0x0F, 0x01}, 1);
         },
         {0x00, 0xB0, 0x0A, 0x0F, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {"two faults at once",
         [](VirtualController& c) {
             c.BusyFor(1);
             c.WrongEcho();
         },
         {0x00, 0xB1, 0x09, 0x00, 0x15, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        ASSERT_TRUE(rig.Send(kFirmwareVersion));
        c.inject(*rig.controller);
        EXPECT_EQ(rig.Receive(), c.answer);
        // The second poll is clean again, so a count of 1 covers exactly one answer.
        EXPECT_EQ(rig.Receive(), kVersionAnswer);
    }
}

// FailNext counts only transfers of the kind given. AnyGet covers large gets as well as command
// gets, and Any fails the next transfers of whatever kind.
TEST(Faults, FailuresCountPerKind) {
    Rig rig;
    rig.controller->FailNext(TransferKind::CommandSet, 2);
    EXPECT_FALSE(rig.Send(kFirmwareVersion));
    EXPECT_TRUE(rig.Receive());  // gets are not touched
    EXPECT_FALSE(rig.Send(kFirmwareVersion));
    EXPECT_TRUE(rig.Send(kFirmwareVersion));

    rig.controller->FailNext(TransferKind::AnyGet, 1);
    // Report id 0x07 with a length of 19 bytes.
    EXPECT_FALSE(rig.GetLarge(0x07, 19));
    EXPECT_TRUE(rig.Receive());

    rig.controller->FailNext(TransferKind::Any, 2);
    EXPECT_FALSE(rig.Receive());
    EXPECT_FALSE(rig.Send(kFirmwareVersion));
    // Both Any failures are used up by the Receive and the Send above, so the full exchange works.
    EXPECT_EQ(rig.Exchange(kFirmwareVersion), kVersionAnswer);
}

// kForever keeps the busy status for any number of polls. Only ClearFaults ends it, and the
// waiting answer then comes through.
TEST(Faults, BusyForEverUntilCleared) {
    Rig rig;
    ASSERT_TRUE(rig.Send(kFirmwareVersion));
    rig.controller->BusyFor(VirtualController::kForever);
    for (int poll = 0; poll < 25; ++poll) ASSERT_EQ((*rig.Receive())[1], 0xB1) << poll;
    rig.controller->ClearFaults();
    EXPECT_EQ(rig.Receive(), kVersionAnswer);
}

TEST(Faults, LargeReportAnswerFaults) {
    Rig rig;
    // Large gets carry the status in byte 0 rather than byte 1. With no answer, the buffer comes
    // back as the host filled it: id 0x07 then zeros.
    rig.controller->AnswerNothing(1, TransferKind::LargeGet);
    Bytes untouched(19, 0);
    untouched[0] = 0x07;
    EXPECT_EQ(rig.GetLarge(0x07, 19), untouched);
    rig.controller->BusyFor(1, TransferKind::LargeGet);
    EXPECT_EQ((*rig.GetLarge(0x07, 19))[0], 0xB1);
    rig.controller->AnswerGarbage(1, TransferKind::LargeGet);
    const Bytes garbage = *rig.GetLarge(0x07, 19);
    EXPECT_NE(garbage[0], 0xB0);
    EXPECT_NE(garbage[1], 0x07);
    // The garbage count was 1, so the next large get is clean again.
    EXPECT_EQ((*rig.GetLarge(0x07, 19))[0], 0xB0);
}

// Runs one command set on a worker, as the host's large transfers run, and returns whether the
// worker ended within the wait; the transfer's own result lands in `result` (1 ok, 0 failed).
bool SetOnWorker(Rig& rig, std::shared_ptr<std::atomic<int>> result) {
    std::shared_ptr<platform::HidDevice> device = rig.Open(InterfaceRole::Command);
    // RunWorker waits up to 10000 ms on the rig's clock for the worker to end.
    return platform::RunWorker(
        *rig.clock,
        [device, result] {
            // A nine-byte report with id 0 that carries the firmware version command.
            Bytes report = {0x00, 0xC4, 0x08, 0x00, 0, 0, 0, 0, 0};
            *result = device->SetFeature(report.data(), report.size()) ? 1 : 0;
        },
        Millis(10000));
}

// A hung set holds its worker. The waiter gives up at 10000 ms and the result stays -1 because the
// worker has not finished yet.
TEST(Faults, HungTransferParksItsWorkerAndFailsOnRelease) {
    Rig rig;
    rig.controller->HangNext(TransferKind::CommandSet);
    auto result = std::make_shared<std::atomic<int>>(-1);
    EXPECT_FALSE(SetOnWorker(rig, result));
    EXPECT_EQ(rig.clock->Now(), Millis(10000));  // the waiter's whole time-out, at once
    EXPECT_EQ(rig.controller->HungTransfers(), 1);
    // -1 is the value set before the run, so the hung set has not returned any result.
    EXPECT_EQ(result->load(), -1);

    rig.controller->Release();
    // Wait for the released worker before reading its result, or the load could race its write.
    platform::WaitForWorkers();
    EXPECT_EQ(result->load(), 0);
    EXPECT_EQ(rig.controller->HungTransfers(), 0);
    const auto sets = rig.controller->Log().Of(TransferKind::CommandSet);
    ASSERT_EQ(sets.size(), 1u);
    // The hung set is logged once, as failed, with the note "hung".
    EXPECT_EQ(sets[0].note, "hung");
    EXPECT_FALSE(sets[0].ok);
    // HangNext hung only one set, so the next set on a new worker succeeds.
    EXPECT_TRUE(SetOnWorker(rig, result));
    EXPECT_EQ(result->load(), 1);
}

TEST(Faults, ReleaseDropsHangsForEverAndDestructionReleasesToo) {
    Rig rig;
    // Release also drops a hang set to last forever, so the next set goes through.
    rig.controller->HangNext(TransferKind::Any, VirtualController::kForever);
    auto result = std::make_shared<std::atomic<int>>(-1);
    EXPECT_FALSE(SetOnWorker(rig, result));
    rig.controller->Release();
    platform::WaitForWorkers();
    EXPECT_TRUE(SetOnWorker(rig, result));

    rig.controller->HangNext(TransferKind::CommandSet, VirtualController::kForever);
    EXPECT_FALSE(SetOnWorker(rig, result));
    // Both sets hang under the one forever fault, so two workers are parked.
    EXPECT_FALSE(SetOnWorker(rig, result));
    EXPECT_EQ(rig.controller->HungTransfers(), 2);
    rig.controller.reset();  // the device stays on the bus; its hangs end
    platform::WaitForWorkers();
    // Both released workers write 0 into the shared result.
    EXPECT_EQ(result->load(), 0);
}

// A refused boot request fails the set and leaves the application running. An ignored one succeeds
// but changes nothing: the image is not erased, and the boot query still answers 0x0F in byte 2,
// as in the application.
TEST(Faults, BootRequestRefusedOrIgnored) {
    {
        Rig rig;
        rig.controller->RefuseBootRequest(true);
        EXPECT_FALSE(rig.Send(kBootRequest));
        EXPECT_TRUE(rig.controller->Present());
        EXPECT_EQ(rig.controller->CurrentMode(), Mode::Application);
        EXPECT_TRUE(rig.controller->Flash().check.Runnable());
    }
    {
        Rig rig;
        rig.controller->IgnoreBootRequest(true);
        EXPECT_TRUE(rig.Send(kBootRequest));
        EXPECT_TRUE(rig.controller->Present());
        rig.Advance(Millis(1000));
        EXPECT_EQ(rig.controller->CurrentMode(), Mode::Application);
        EXPECT_EQ(rig.controller->Flash().erases, 0);
        EXPECT_EQ((*rig.Exchange({0xC4, 0x0F, 0xFF, 0, 0, 0, 0, 0}))[2], 0x0F);
    }
}

// After Unplug every HID interface leaves the bus, and time alone never brings it back. Replug
// gives a new epoch, so a handle opened before it fails.
TEST(Faults, UnplugAndReplugFollowTheImage) {
    Rig rig;
    auto handle = rig.Open(InterfaceRole::Command);
    const uint64_t epoch = rig.controller->Epoch();
    rig.controller->Unplug();
    EXPECT_FALSE(rig.controller->Present());
    EXPECT_TRUE(rig.bus.ListInterfaces(platform::InterfaceClass::Hid)->empty());
    EXPECT_FALSE(rig.Open(InterfaceRole::Command));
    rig.Advance(Millis(60000));
    EXPECT_FALSE(rig.controller->Present());

    rig.controller->Replug();
    EXPECT_TRUE(rig.controller->Present());
    EXPECT_NE(rig.controller->Epoch(), epoch);
    EXPECT_EQ(rig.controller->CurrentMode(), Mode::Application);
    Bytes report = {0x00, 0xC4, 0x08, 0x00, 0, 0, 0, 0, 0};
    EXPECT_FALSE(handle->SetFeature(report.data(), report.size()));  // the old handle is stale

    // Pulled out after the boot request erased the code: it powers up in its boot loader.
    ASSERT_TRUE(rig.Send(kBootRequest));
    // 500 ms after the boot request the erased device is in its boot loader. A replug keeps it
    // there because there is no runnable image.
    rig.Advance(Millis(500));
    rig.controller->Unplug();
    rig.controller->Replug();
    EXPECT_EQ(rig.controller->CurrentMode(), Mode::BootLoader);
}

// The unplug comes after the third large set. Boot queries between the sets do not count toward
// the three.
TEST(Faults, UnplugAfterTheNthTransferOfAKind) {
    Config config;
    config.startInBootLoader = true;
    Rig rig(config);
    rig.controller->UnplugAfter(TransferKind::LargeSet, 3);
    for (int sector = 0; sector < 3; ++sector) {
        EXPECT_TRUE(rig.Exchange({0xC4, 0x0F, 0xFF}));  // other kinds do not count
        EXPECT_TRUE(rig.SetLarge(BlockReport(kReportSector, sector, Bytes(2048, 1))));
    }
    EXPECT_FALSE(rig.controller->Present());
    EXPECT_FALSE(rig.SetLarge(BlockReport(kReportSector, 3, Bytes(2048, 1))));
    // Only sectors 0 to 2 of the twelve were written before the device left the bus.
    EXPECT_EQ(rig.controller->Flash().writtenSectors,
              (std::vector<bool>{true, true, true, false, false, false, false, false, false, false,
                                 false, false}));

    rig.controller->Replug();
    // A count of 0 unplugs at once, with no further transfer.
    rig.controller->UnplugAfter(TransferKind::Any, 0);  // now
    EXPECT_FALSE(rig.controller->Present());
}

// With 5 ms latency each transfer ends 5 ms after it starts. The set ends at 5, the poll at 100 +
// 5 + 5 = 110, the large set at 115 and the failed large get at 120.
TEST(Log, RecordsEveryTransferWithItsKindPathBytesResultAndTime) {
    Config config;
    config.transferLatency = Millis(5);
    Rig rig(config);
    ASSERT_TRUE(rig.Send(kFirmwareVersion));
    rig.Advance(Millis(100));
    ASSERT_TRUE(rig.Receive());
    Bytes report(19, 0);
    report[0] = 0x07;
    ASSERT_TRUE(rig.SetLarge(report));
    rig.controller->FailNext(TransferKind::LargeGet);
    EXPECT_FALSE(rig.GetLarge(0x07, 19));

    const auto all = rig.controller->Log().All();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].kind, TransferKind::CommandSet);
    EXPECT_EQ(all[0].interfaceIndex, 0u);
    EXPECT_EQ(all[0].path, rig.controller->PathOf(InterfaceRole::Command));
    EXPECT_EQ(all[0].bytes, (Bytes{0x00, 0xC4, 0x08, 0x00, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(all[0].ok);
    EXPECT_EQ(all[0].time, Millis(5));
    EXPECT_EQ(all[0].mode, Mode::Application);
    EXPECT_EQ(all[1].kind, TransferKind::CommandGet);
    EXPECT_EQ(all[1].bytes, kVersionAnswer);
    EXPECT_EQ(all[1].time, Millis(110));
    EXPECT_EQ(all[2].kind, TransferKind::LargeSet);
    // The large report set uses interface index 3, the command interface index 0.
    EXPECT_EQ(all[2].interfaceIndex, 3u);
    EXPECT_EQ(all[2].path, rig.controller->PathOf(InterfaceRole::LargeReport));
    EXPECT_EQ(all[3].kind, TransferKind::LargeGet);
    EXPECT_FALSE(all[3].ok);
    EXPECT_EQ(all[3].note, "fault: fail");
    EXPECT_EQ(all[3].time, Millis(120));

    const TransferLog& log = rig.controller->Log();
    // Commands filters logged command sets by their leading bytes, and LargeSets filters large
    // sets by report id. AnySet counts the command set and the large set, 2 in all.
    EXPECT_EQ(log.Commands(0xC4, 0x08).size(), 1u);
    EXPECT_EQ(log.Commands(0xC4, 0x05).size(), 0u);
    EXPECT_EQ(log.Commands(0xC4).size(), 1u);
    EXPECT_EQ(log.LargeSets(0x07).size(), 1u);
    EXPECT_EQ(log.LargeSets(0x0A).size(), 0u);
    EXPECT_EQ(log.Count(TransferKind::AnySet), 2u);
    EXPECT_EQ(log.Count(TransferKind::AnyGet), 2u);
    EXPECT_EQ(log.Of(TransferKind::LargeGet).size(), 1u);
    // log is a reference to the same log, so it sees the Clear.
    rig.controller->Log().Clear();
    EXPECT_EQ(log.Count(TransferKind::Any), 0u);
}

// The boot request re-enumerates the device, so the handle opened before it is stale.
TEST(Log, StaleHandlesNeverReachTheDevice) {
    Rig rig;
    auto handle = rig.Open(InterfaceRole::Command);
    ASSERT_TRUE(rig.Send(kBootRequest));
    // The bus refuses the stale handle before the device sees it: nothing more is logged.
    Bytes report = {0x00, 0xC4, 0x08, 0x00, 0, 0, 0, 0, 0};
    EXPECT_FALSE(handle->SetFeature(report.data(), report.size()));
    const auto all = rig.controller->Log().All();
    // Only the boot request itself was logged, while the device was still in the application.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].mode, Mode::Application);
    EXPECT_TRUE(all[0].ok);
}

TEST(Faults, FaultsCanBeSetWhileTransfersRun) {
    Rig rig;
    std::atomic<bool> stop{false};
    std::atomic<int> transfers{0};
    // transfers counts each attempt. A Receive is attempted only after a successful Send, so a
    // failed set is counted once.
    std::thread host([&] {
        while (!stop.load()) {
            ++transfers;
            if (rig.Send(kFirmwareVersion)) {
                ++transfers;
                rig.Receive();
            }
        }
    });
    // Faults are set from this thread while the host thread transfers. Every 50th round clears
    // them all.
    for (int round = 0; round < 200; ++round) {
        rig.controller->BusyFor(1);
        rig.controller->FailNext(TransferKind::CommandSet);
        rig.controller->WrongEcho();
        (void)rig.controller->Log().Count(TransferKind::Any);
        if (round % 50 == 0)
            rig.controller->ClearFaults();
    }
    while (transfers.load() < 100) std::this_thread::yield();
    stop = true;
    host.join();
    // Clear any fault left from the last round, so the exchange at the end gets the clean answer.
    rig.controller->ClearFaults();
    // Every attempt is logged, failed ones included, so the log count equals the attempts made.
    EXPECT_EQ(rig.controller->Log().Count(TransferKind::Any),
              static_cast<std::size_t>(transfers.load()));
    EXPECT_GT(rig.controller->Log().Commands(0xC4, 0x08).size(), 0u);
    EXPECT_EQ(rig.Exchange(kFirmwareVersion), kVersionAnswer);
}

}  // namespace
}  // namespace emulator
