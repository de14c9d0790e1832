// The member list of a recipe group as the group table hands it over: any
// text, the stored field being at most 256 characters but a damaged or older
// table holding anything.
#include "autoproc/dialogs/RecipeGroupMembers.h"
#include "fuzz/FuzzEnv.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "three.txt", "7,3,12" }, { "blanks.txt", " 7 , 3 ,12 " }, { "empty.txt", "" },
            { "garbled.txt", "7,,x3,99999999999,-4" } });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<int32_t> ids;
    const bool ok = recipegroup::ReadMemberList(text, ids);
    if (ok) {
        // What was read, written again, reads back as the same list.
        std::vector<int32_t> again;
        if (!recipegroup::ReadMemberList(recipegroup::WriteMemberList(ids), again) || again != ids)
            kyrfuzz::Fault("a member list does not survive writing and reading");
        // Every member takes a digit and, but the last, a comma.
        if (ids.size() > static_cast<size_t>((text.size() + 1) / 2))
            kyrfuzz::Fault("more members than characters");
    }
    return 0;
}
