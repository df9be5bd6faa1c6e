// The categories and numbers under which operations and commits trace.
#pragma once

namespace DaProcessor {

inline constexpr int kTraceCommit = 1;
inline constexpr int kTraceStepFailed = 502;
inline constexpr int kTraceChecking = 503;
inline constexpr int kTraceStepStarted = 504;
inline constexpr int kTraceLocking = 506;

inline constexpr int kTraceBatch = 10;
inline constexpr int kTraceJournalNotWritten = 0;
inline constexpr int kTraceJournalNotLoaded = 1;
inline constexpr int kTraceStepsNotCarriedOut = 2;

}  // namespace DaProcessor
