#pragma once

// What the program and its page-drawing helper (ormelune-render) say to each
// other over the socket that joins them. Requests are one text line, the
// "data" request followed by the PDF's bytes; answers are one text line,
// followed by a payload whose length the line gives.
//
//   open <path as hex UTF-8>        → ok <pages>\n then "<w> <h>\n" of the first page (points)
//   data <n>\n<n bytes>             → the same
//                                   ← err <PdfPageRenderer::Error as int>\n
//   render <page> <w> <h> raw|png   → img <w> <h> <n>\n then n bytes
//                                     (raw: Format_RGB32 rows, 4 × w bytes each)
//   render <page> <w> <h> shm       → shm <w> <h> <n>\n, the line carrying
//                                     (SCM_RIGHTS) a sealed memory file of
//                                     those n raw bytes; or img as for raw
//                                     where memory files are missing
//   size <page>                     → "<w> <h>\n" (points; 0 0 for an unusable page)
//                                   ← fail\n when the page could not be drawn
//
// The helper caps its own address space (--memory-mb) before reading
// anything, so that a hostile file ends it rather than the machine; the
// program kills it when it runs past its time.
namespace RenderHelperProtocol {

constexpr const char *kServeOption = "--serve";
constexpr const char *kMemoryOption = "--memory-mb";
constexpr const char *kCpuOption = "--cpu-seconds";
// A text line longer than this is not ours.
constexpr int kMaxLine = 64 * 1024;

} // namespace RenderHelperProtocol
