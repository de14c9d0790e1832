// Text from a CAD navigation program: both tokenisers, and the session
// window's framing, tokenising and dispatch of text arriving in pieces.
#include "fuzz/FuzzEnv.h"
#include "linkage/cad/ExtSession.h"
#include "linkage/cad/ExtSessionText.h"
#include "platform/vcl/StdCtrls.h"

namespace
{
TFormExtSession* g_session = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kyrfuzz::Initialize(argc, argv,
        { { "knights.txt", "MOVA 0, 100.0, 200.0, 300.0\nINQ 0;\r\nOVERLAY 1 /pub/a.tif\n" },
            { "advantest.txt", "GOTO(CHIP,     1.000,     2.000);IMAGE = 500;A , B;SET_VIEW;" },
            { "long.txt", QByteArray(300, 'X') + " 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\r" } },
        true);
    g_session = new TFormExtSession();
    // No client connection can be made: the Advantest answers fail at once.
    g_session->EditPort->setText(QStringLiteral("1"));
    double sink = 0.0;
    g_session->OnKniAbsoluteMoveStage = [&sink](QObject*, int c, double x, double y, double z) { sink += c + x + y + z; };
    g_session->OnKniSendImage = [&sink](QObject*, int, const QString& name) { sink += name.size(); };
    g_session->OnAdtSetEtchFrame = [&sink](QObject*, double x, double y, double w, double h, double a, int id) {
        sink += x + y + w + h + a + id;
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = kyrfuzz::Bytes(data, size);
    for (auto dialect : { extsession::Dialect::Knights, extsession::Dialect::Advantest }) {
        extsession::TokenSlots held;
        const int n = extsession::Tokenise(dialect, text, held);
        if (n < 0 || n > extsession::kTokenSlots)
            kyrfuzz::Fault("a token count outside the slots");
        for (int i = 0; i < n; ++i)
            if (held[static_cast<size_t>(i)].size() > extsession::kMaxToken)
                kyrfuzz::Fault("a token longer than its bound");
    }
    // The first byte chooses the dialect and the piece length of the framing.
    const int kind = size > 0 ? data[0] % 3 : 0;
    const qsizetype piece = size > 1 ? 1 + data[1] % 64 : 1;
    g_session->SetSessionKind(kind);
    for (qsizetype at = 0; at < text.size(); at += piece)
        g_session->ReceiveText(nullptr, text.mid(at, piece));
    if (g_session->ReceiveBuffer(nullptr).size() > extsession::kMaxBuffer)
        kyrfuzz::Fault("the receive buffer passed its bound");
    return 0;
}
