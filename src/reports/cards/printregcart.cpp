#include "reports/cards/cards.h"

#include "datamodule/DM_r.h"
#include "platform/common/error.h"
#include "reports/frame.h"

using pr::report::Destination;

void printregcart(const QString &docIdList, const QString &addresseesCaption, const QString &lastResolutionWord,
                  const QString &version, const QString &organisation, int32_t cardType, uint32_t printFlag) {
    TDM_i &dm = pr::reports::dataModule();
    // Preview is where the export's frame pointed this call (a host without a
    // window may have named a file there); the flag's low byte 1 means the printer.
    if ((printFlag & 0xff) == 1)
        dm.RvS.defaultDestination = Destination::Printer;
    struct BackToPreview {
        TDM_i &dm;
        ~BackToPreview() { dm.RvS.defaultDestination = Destination::Preview; }
    } restore{dm};

    switch (cardType) {
    case 1:
        printKRegK_U(docIdList, addresseesCaption, lastResolutionWord, version);
        break;
    case 2:
        printPRegCart_U(docIdList, version, organisation);
        break;
    case 3:
        printRegCart_U(docIdList, version, organisation);
        break;
    default:
        // Nothing is printed for it; the host is told without a box on screen.
        throw pr::QuietError(QStringLiteral("unknown card type %1: 1, 2 or 3 expected").arg(cardType));
    }
}
