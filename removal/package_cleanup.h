// Phase 4 of the removal run: the target driver's packages in the driver store.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

inline constexpr char kListPackagesCommand[] = "pnputil -e";
inline constexpr char kDeletePackagePrefix[] = "pnputil -d ";

// "类:" + 21 blanks + "打印机" in code page 936: the class line of a printer
// driver package in a Simplified Chinese pnputil listing.
inline constexpr std::string_view kPrinterClassLine{
    "\xC0\xE0\x3A"
    "                     "
    "\xB4\xF2\xD3\xA1\xBB\xFA",
    30};
// The provider word counts only with no ASCII letter or digit directly before
// or after it; the version text only with no digit or '.' directly before it
// and no digit directly after it. Another vendor's "NotBrinmoorCorp" or a
// version "1418.5079" must never get a package deleted.
inline constexpr std::string_view kProviderWord = "Brinmoor";
inline constexpr std::string_view kVersionText = "418.507";

// Lines are read from the listing pipe into a buffer of this size.
inline constexpr int kListingLineBufferSize = 128;

// True when a published name may stand unquoted on a command line: ASCII
// letters, digits, '.', '_' and '-' only.
bool IsSafePublishedName(std::string_view publishedName);

// Picks the target packages out of a listing whose line ends are single LFs.
// Blocks lie strictly between two LF LF separators. For every block with the
// printer class line and, each at least once as a whole token, the provider
// word and the version text, appends to echoLines its published name (when
// one is found and is safe) and then the block itself, and appends the name
// to publishedNames.
void SelectTargetPackages(std::string_view listing, std::vector<std::string>& echoLines,
                          std::vector<std::string>& publishedNames);

// Reads the whole output of "pnputil -e" through a text-mode pipe. False when
// the command cannot be started.
bool ReadDriverStoreListing(std::string& listing);

// Phase 4: lists the driver store, echoes the target blocks, deletes each
// target package and echoes the command and its exit code after it has run.
void CleanupDriverPackages();

}  // namespace tidewell
