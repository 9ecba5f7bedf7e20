// Reads the virtual controller's transfer log as the demo's trace: one line for each step of the
// update that crossed the bus (version answer, boot request, boot-mode answers, write start, every
// sector and its status, write end, restart), nothing for the polls in between.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/transfer_log.h"

namespace demo {

class TransferTrace {
  public:
    // The line that this record adds, given the number of sectors of the run (0 before the run
    // has sized its image). Records must come in log order: a get is read as the answer to the
    // command or sector sent before it. Nothing for a record that tells nothing new.
    std::optional<std::string> Describe(const emulator::TransferRecord& record, int sectorCount);

    // The firmware version of the last answer to the version query, if one came.
    std::optional<int> FirmwareVersion() const { return firmwareVersion_; }

  private:
    // What the next get on the command interface answers.
    enum class Awaiting { Nothing, Version, BootMode, SectorStatus };

    std::optional<std::string> DescribeCommand(const std::vector<uint8_t>& bytes);
    std::optional<std::string> DescribeAnswer(const std::vector<uint8_t>& bytes, int sectorCount);
    std::optional<std::string> DescribeLargeSet(const emulator::TransferRecord& record,
                                                int sectorCount);

    Awaiting awaiting_ = Awaiting::Nothing;
    int lastSector_ = -1;
    std::optional<int> firmwareVersion_;
};

}  // namespace demo
