// Feeds arbitrary bytes to the signature reader as a whole file: slice choice, load commands,
// the signature blob with its page hashes, the integrity verdict (the bindings of the signed
// attributes, the special slots with the __info_plist section, the pages) without the anchor,
// and the public signing calls on top of them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SignatureExamination.hpp"
#include "platform/BundleInfo.hpp"
#include "signing/MachOCodeSigning.hpp"
#include "signing/SignInfoReader.hpp"
#include "signing/SignatureIntegrity.hpp"
#include "signing/SliceSignature.hpp"

namespace {

// The reader opens files by path; an in-memory file keeps the disk out of the loop.
class MemoryFile {
  public:
    MemoryFile(const std::uint8_t* data, std::size_t size)
        : fd_(memfd_create("fuzz-input", MFD_CLOEXEC)) {
        if (fd_ < 0) std::abort();
        std::size_t done = 0;
        while (done < size) {
            const ssize_t written = write(fd_, data + done, size - done);
            if (written <= 0) std::abort();
            done += static_cast<std::size_t>(written);
        }
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    [[nodiscard]] std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile input(data, size);
    const std::string path = input.path();
    static const morvane::PlistBundleInfo bundles;
    if (const auto signature = morvane::readSliceSignature(path)) {
        if (signature->slice.offset > signature->file.size() ||
            signature->slice.size > signature->file.size() - signature->slice.offset)
            std::abort();
        morvane::fuzz::examineSignatureBlob(
            signature->blob, morvane::fuzz::SignedCode{signature->file, signature->slice});
        if (const auto parts = morvane::readSignatureParts(signature->blob))
            (void)morvane::signatureIntact(*parts, signature->file, signature->slice, {});
    }
    static const morvane::MachOCodeSigning signing(bundles);
    // Not under an Apple prefix, so this reads the names only.
    (void)morvane::readSignInfo(path, signing);
    (void)signing.signatureOf(path, morvane::AppleAnchorCheck::check);
    return 0;
}
