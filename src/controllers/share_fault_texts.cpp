#include "controllers/share_fault_texts.h"

#include "l10n/app_localizations.h"
#include "services/share_slips.h"

namespace {

using Fault = SecretSharingService::ReadFault;

// The digit a letter that is no digit stands for, when it looks like one.
std::optional<int> lookAlikeDigit(const QString &character)
{
    if (character.size() != 1)
        return std::nullopt;
    if (const std::optional<QChar> digit = ShareSlips::digitLookingLike(character.front()))
        return digit->digitValue();
    return std::nullopt;
}

// A character that draws nothing, by what it is. ASCII white space is left out: it shows as space.
std::optional<AppLocalizations::Invisible> invisible(char32_t c)
{
    using Invisible = AppLocalizations::Invisible;
    switch (c) {
    case 0x200B:
        return Invisible::ZeroWidthSpace;
    case 0x200C:
        return Invisible::ZeroWidthNonJoiner;
    case 0x200D:
        return Invisible::ZeroWidthJoiner;
    case 0x2060:
        return Invisible::WordJoiner;
    case 0x00AD:
        return Invisible::SoftHyphen;
    case 0xFEFF:
        return Invisible::ByteOrderMark;
    case 0x200E:
        return Invisible::LeftToRightMark;
    case 0x200F:
        return Invisible::RightToLeftMark;
    // Fillers that Unicode files as letters and marks, though they draw nothing.
    case 0x034F:
    case 0x115F:
    case 0x1160:
    case 0x3164:
    case 0xFFA0:
        return Invisible::Other;
    default:
        break;
    }
    const QChar::Category category = QChar::category(c);
    const bool asciiSpace = c >= u'\t' && c <= u'\r';
    const bool variationSelector = (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
    if ((category == QChar::Other_Format || category == QChar::Other_Control || variationSelector) &&
        !asciiSpace)
        return Invisible::Other;
    return std::nullopt;
}

// The scripts with letters that look like Latin ones (Cyrillic "а", "е", "о", "с"), which a
// keyboard left in another layout types where a hexadecimal letter was meant.
std::optional<AppLocalizations::Script> lookAlikeScript(char32_t c)
{
    if (!QChar::isLetter(c))
        return std::nullopt;
    switch (QChar::script(c)) {
    case QChar::Script_Cyrillic:
        return AppLocalizations::Script::Cyrillic;
    case QChar::Script_Greek:
        return AppLocalizations::Script::Greek;
    case QChar::Script_Armenian:
        return AppLocalizations::Script::Armenian;
    default:
        return std::nullopt;
    }
}

AppLocalizations::Dash dashOf(char32_t c)
{
    switch (c) {
    case 0x2212:
        return AppLocalizations::Dash::MinusSign;
    case 0x2013:
        return AppLocalizations::Dash::EnDash;
    case 0x2014:
        return AppLocalizations::Dash::EmDash;
    case 0x2010:
    case 0x2011:
        return AppLocalizations::Dash::Hyphen;
    default:
        return AppLocalizations::Dash::Other;
    }
}

char32_t codePointOf(const QString &character)
{
    return character.toUcs4().value(0);
}

// How Unicode writes a character's number, the same in every language.
QString codeOf(char32_t c)
{
    return QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
}

// A character that is no digit: named by what it looks like, or by what it is when it looks like
// nothing, since as typed it would show as "" in the sentence.
QString notDigitText(const AppLocalizations &texts, const Fault &fault)
{
    const char32_t c = codePointOf(fault.character);
    if (const std::optional<int> digit = lookAlikeDigit(fault.character))
        return texts.faultLookAlike(fault.character, fault.part, *digit);
    if (const std::optional<AppLocalizations::Invisible> which = invisible(c))
        return texts.faultInvisible(*which, codeOf(c), fault.part);
    if (const std::optional<AppLocalizations::Script> script = lookAlikeScript(c))
        return texts.faultOtherScript(fault.character, *script, fault.part);
    return fault.decimal ? texts.faultNotDecimalDigit(fault.character, fault.part)
                         : texts.faultNotHexDigit(fault.character, fault.part);
}

} // namespace

QString ShareFaultTexts::faultText(const AppLocalizations &texts, const Fault &fault)
{
    const char32_t c = codePointOf(fault.character);
    switch (fault.kind) {
    case Fault::Kind::FullWidth:
        return texts.faultFullWidth(fault.character);
    case Fault::Kind::NotDigit:
        return notDigitText(texts, fault);
    case Fault::Kind::WhiteSpaceInNumber:
        if (const std::optional<AppLocalizations::Invisible> which = invisible(c))
            return texts.faultInvisible(*which, codeOf(c), fault.part);
        return texts.faultWhiteSpace(fault.part);
    case Fault::Kind::MissingDash:
        return texts.faultMissingDash(fault.part);
    case Fault::Kind::OtherDash:
        return texts.faultOtherDash(fault.character, dashOf(c), codeOf(c), fault.part);
    case Fault::Kind::DoubleDash:
        return texts.faultDoubleDash(fault.part);
    case Fault::Kind::MissingBar:
        return texts.faultMissingBar(fault.part);
    case Fault::Kind::EmptyNumber:
        return texts.faultEmptyNumber(fault.part);
    case Fault::Kind::EmptyPart:
        return texts.faultEmptyPart(fault.part);
    case Fault::Kind::Other:
        break;
    }
    return texts.faultOther();
}

std::optional<QString> ShareFaultTexts::unreadableText(const AppLocalizations &texts,
                                                       const ShareVerdict &verdict)
{
    switch (verdict.kind) {
    case ShareVerdict::Kind::NotValid:
        return texts.shareNotValid(faultText(texts, verdict.fault));
    case ShareVerdict::Kind::TooLong:
        return texts.shareTooLong();
    case ShareVerdict::Kind::TooManyParts:
        return texts.shareTooManyParts(verdict.parts, SecretSharingService::maximumKeyShareParts);
    default:
        return std::nullopt;
    }
}

bool ShareFaultTexts::isKeyboardSlip(const ShareVerdict &verdict)
{
    if (verdict.kind != ShareVerdict::Kind::NotValid)
        return false;
    switch (verdict.fault.kind) {
    case Fault::Kind::FullWidth:
        return true;
    case Fault::Kind::NotDigit:
        return lookAlikeDigit(verdict.fault.character).has_value();
    default:
        return false;
    }
}
