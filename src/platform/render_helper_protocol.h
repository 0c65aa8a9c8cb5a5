#pragma once

#include <chrono>

namespace ormelune {

// What the program and its page-drawing helper (ormelune-render) say to each
// other over the socket that joins them. Requests are one text line, the
// "data" request followed by the PDF's bytes; answers are one text line,
// followed by a payload whose length the line gives.
//
//   open <path as hex UTF-8>        → ok <pages>\n then "<w> <h>\n" of the first page (points)
//   data <n>\n<n bytes>             → the same
//                                   ← err <PdfOpenError as int, never None>\n
//   render <page> <w> <h> raw|png   → img <w> <h> <n>\n then n bytes
//                                     (raw: Format_RGB32 rows, 4 × w bytes each)
//   render <page> <w> <h> shm       → shm <w> <h> <n>\n, the line carrying
//                                     (SCM_RIGHTS) the helper's one memory
//                                     file, those n raw bytes at its start
//                                     (the next page is drawn over them);
//                                     or img as for raw where there is no
//                                     such file or the page does not fit it
//                                   ← fail\n when the page could not be drawn
//   size <page>                     → "<w> <h>\n" (points)
//   sizes                           → sizes <pages> <n>\n then n bytes: one
//                                     "<w> <h>\n" line per page, in order
//
// A page size is "0 0" for an unusable page, else two finite numbers from
// kMinPagePoints to kMaxPagePoints. A drawing is never larger than the size
// asked, nor than kMaxSide on either side.
//
// The program believes none of it: an answer that is not one of these, or
// that claims more than was asked, ends the helper before its payload is
// read. The helper sets its own limits (--memory-mb, for its address space
// and its memory file together; --cpu-seconds; a stricter one already in
// place is kept), ties its life to the program's (--parent, the program's
// pid), keeps whatever it could fork within its process group and filters
// its own system calls before reading anything,
// and refuses to run without them: it then says kUnconfined, alone on its
// line, and ends. The program kills it when it runs past its time.
//
// Once its document is open (before poppler reads it), the helper sees of
// the files only what drawing reads, and opens no other document: the
// program starts a helper for each. Where the kernel cannot hide the files,
// the helper says kFilesVisible, alone on its line, before its first
// answer, and the program logs it.
namespace RenderHelperProtocol {

constexpr const char *kServeOption = "--serve";
constexpr const char *kMemoryOption = "--memory-mb";
constexpr const char *kCpuOption = "--cpu-seconds";
constexpr const char *kParentOption = "--parent";
// The helper's only words when it could not confine itself.
constexpr const char *kUnconfined = "unconfined";
// Said before its first answer by a helper that sees every file it could
// read: its system-call filter alone holds it.
constexpr const char *kFilesVisible = "files-visible";
// A text line longer than this is not ours.
constexpr int kMaxLine = 64 * 1024;
// Largest side of any drawing, in pixels.
constexpr int kMaxSide = 6000;
// The usual time the helper is given to open a document, read its pages'
// sizes or draw one page before it is ended: the helper's own limit, the
// reader's and the cover preview's.
constexpr std::chrono::milliseconds kPageTimeLimit{20000};
// More pages than any real document: a file claiming more is refused.
constexpr int kMaxPages = 100000;
// A side of a page, in points: over 350 m, larger than any sheet; and under
// the smallest page the PDF format allows (3 units), not a sheet either:
// the page's proportions would then overflow any layout.
constexpr double kMaxPagePoints = 1e6;
constexpr double kMinPagePoints = 3;
// Bytes of one "<w> <h>\n" line of the sizes answer, at most.
constexpr int kMaxSizeLine = 64;
// The threads the helper draws with besides its own, at most: all started
// before its system-call filter, which then refuses any other.
constexpr int kMostDrawingThreads = 4;

} // namespace RenderHelperProtocol

} // namespace ormelune
