// The protocol tests' way into the protocol object's state: to set up a state that no operation
// reaches (stale bytes in the command report, a cache entry, a list entry), and to look at it.
// Nothing but tests includes this.
#pragma once

#include "protocol/ic_tovik.h"

namespace protocol {

struct TovikTestAccess {
    template <class T>
    static auto& CommandReport(T& t) {
        return t.CommandReport;
    }
    template <class T>
    static auto& DevicePath(T& t) {
        return t.DevicePath;
    }
    template <class T>
    static auto& LastError(T& t) {
        return t.LastError;
    }
    template <class T>
    static auto& ChipId(T& t) {
        return t.ChipId;
    }
    template <class T>
    static auto& EepromSize(T& t) {
        return t.EepromSize;
    }
    template <class T>
    static auto& Pacing(T& t) {
        return t.Pacing;
    }
    template <class T>
    static auto& LargeReportPaths(T& t) {
        return t.largeReports_.LargeReportPaths;
    }
    template <class T>
    static auto& LargeReportCount(T& t) {
        return t.largeReports_.LargeReportCount;
    }
    template <class T>
    static auto& LargeReportIndex(T& t) {
        return t.largeReports_.LargeReportIndex;
    }
    template <class T>
    static auto& LargeReportVid(T& t) {
        return t.largeReports_.LargeReportVid;
    }
    template <class T>
    static auto& LargeReportPid(T& t) {
        return t.largeReports_.LargeReportPid;
    }
    template <class T>
    static auto& LargeReportBuffer(T& t) {
        return t.largeReports_.LargeReportBuffer;
    }
};

}  // namespace protocol

using TovikFields = protocol::TovikTestAccess;
