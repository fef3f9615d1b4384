#include "cli/HelpText.hpp"

#include <string>

namespace morvane::cli {

namespace {

constexpr std::string_view body = R"(
Finds executable code built only for old CPUs (x86_64, i386, PowerPC) and lists it by the
bundle or tool it belongs to. Reads files; never changes or moves anything.

Roots: the PATHs given (each made canonical; a duplicate or a folder the walk of another root
reaches is dropped), else / with --deep, else the smart folders: /Applications ~/Applications
/Library ~/Library /usr/local /opt /bin /sbin /usr/bin /usr/sbin /usr/libexec.

Options:
  --deep           walk the whole disk when no PATH is given (default: the smart folders)
  --all            list universal and arm64-only files too (default: Intel-only files alone)
  --no-signatures  do not read code signatures (default: every row's signer is read)
  --cache          start from the window's scan cache and save it after (default: cache unused)
  --threads N      list folders with N threads, 1 to 1024 (default: one per core)
  --format F       csv, json or hits (default: csv)
  --null           with --format hits: end each record with NUL, paths raw (default: line feed)
  --quiet          no progress and no summary on standard error (default: shown on a terminal)
  --leftovers      print the leftovers of the PATHs as bundles, moving nothing (default: scan)
  --brew-plan      print a Brewfile for /opt/homebrew of the Intel Homebrew in PATH (default: scan)
  -o FILE          write to FILE, replaced atomically (default: standard output)
  -h, --help       print this help and exit
  --version        print the version and exit

Formats:
  csv   the window's CSV export: category,bundle,vendor,fix,cpu,apple_signed,created,
        legacy_count,path
  json  an array of rows, each with its hits
  hits  one line per Mach-O file, in discovery order, written as the walk finds them:
        architectures, a tab, the path; in a path, \\ stands for a backslash, \n \t \r for
        line feed, tab, carriage return, and \xHH for any other control character

With --leftovers nothing is scanned: the output lists the support files the window would
propose for removing those bundles (only .app bundles have them). csv has the header
path,on,system,fuzzy; json is an array of objects with those keys; hits is a usage error. The
places of an identifier that another installed bundle holds (with --cache, or one the cache
recorded) are left out, and so are entries named after a longer identifier such a bundle holds.

With --brew-plan [PREFIX] nothing is scanned and brew is never run: the output is a Brewfile
for the native Homebrew in /opt/homebrew, read from the files of the Intel one in PREFIX (the
one PATH; default /usr/local): its taps, the formulae installed on request and the casks, with
comments for what cannot be planned and for what /opt/homebrew holds already. Install it with
/opt/homebrew/bin/brew bundle --file Brewfile. --format, --deep, --all, --cache, --threads,
--null and --leftovers are usage errors with it; a PREFIX without a Cellar gives a plan of one
comment, and one that cannot be listed gives no plan and status 3.

-o - and -o /dev/stdout, /dev/stderr or /dev/fd/N write to that descriptor as it is; a FIFO
or device is written to, never replaced. Progress and a closing summary go to standard error
when it is a terminal; standard output holds the format alone.

Exit status:
  0  success
  1  the output could not be written
  2  usage error (one line on standard error)
  3  a given PATH could not be listed; the other roots' output is still written
  4  the scan or the signature reads could not start (no thread); the output is still written

Examples:
  morvane-scan -o legacy.csv
  morvane-scan --all --format json /Applications ~/Applications
  morvane-scan --format hits --null --no-signatures /usr/local | tr '\0' '\n'
  morvane-scan --leftovers --cache /Applications/Old.app
  morvane-scan --brew-plan -o Brewfile
)";

}  // namespace

std::string helpText() { return std::string(usageLine) + "\n" + std::string(body); }

std::string_view versionText() { return "morvane-scan " MORVANE_VERSION "\n"; }

}  // namespace morvane::cli
