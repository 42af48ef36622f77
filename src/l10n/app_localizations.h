#pragma once

#include "common/decryption_failure.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>

// The screen texts of one interface language. Texts with a placeholder take its value and
// return the whole sentence, so no sentence is glued together from pieces.
class AppLocalizations
{
public:
    virtual ~AppLocalizations() = default;

    virtual QString keyFragments() const = 0;
    virtual QString keyFragment(int n) const = 0;
    virtual QString restoreKeyButton() const = 0;
    virtual QString restoredAesKey() const = 0;
    virtual QString encryptedFile() const = 0;
    virtual QString noFileSelected() const = 0;
    virtual QString selectFile() const = 0;
    virtual QString md5Label() const = 0;
    virtual QString md5Hint() const = 0;
    virtual QString md5MatchesDecryptedFile() const = 0;
    virtual QString md5MatchesEncryptedFile() const = 0;
    virtual QString md5DoesNotMatch() const = 0;
    // Under the success box, after a decryption without an MD5 value whose first bytes look random.
    virtual QString outputLooksRandom() const = 0;
    virtual QString startDecryption() const = 0;
    virtual QString fileMenu() const = 0;
    virtual QString openEncryptedFile() const = 0;
    virtual QString exitApp() const = 0;
    virtual QString toolsMenu() const = 0;
    virtual QString keyTestTool() const = 0;
    virtual QString keyTestComingSoon() const = 0;
    virtual QString languageMenu() const = 0;
    virtual QString helpMenu() const = 0;
    virtual QString manual() const = 0;
    virtual QString userGuide() const = 0;
    virtual QString userGuideContent() const = 0;
    virtual QString about() const = 0;
    virtual QString appName() const = 0;
    virtual QString aboutDescription() const = 0;
    virtual QString officialWebsite(const QString &address) const = 0;
    // The About box's button to the licences, and the title of the list it opens.
    virtual QString viewLicenses() const = 0;
    virtual QString licenses() const = 0;
    // The button that closes a dialog: the About box and the Key Test Tool.
    virtual QString closeDialog() const = 0;

    // The Key Test Tool. A result row joins the field's label and the finding as the language
    // writes it; the findings and summaries are whole sentences with their numbers in place.
    virtual QString keyTestExplanation() const = 0;
    virtual QString addShareField() const = 0;
    virtual QString checkShares() const = 0;
    virtual QString useTheseShares() const = 0;
    virtual QString shareResult(const QString &label, const QString &finding) const = 0;
    virtual QString shareFits() const = 0;
    virtual QString shareDoesNotFit() const = 0;
    virtual QString shareNotValid(const QString &reason) const = 0;
    virtual QString shareSameAs(int n) const = 0;
    virtual QString shareSameIndex(int n) const = 0;
    virtual QString sharePartCount(int parts, int otherParts) const = 0;
    virtual QString shareCannotBeChecked() const = 0;
    virtual QString shareTooLong() const = 0;
    virtual QString allSharesFit(int keyBits) const = 0;
    virtual QString allSharesFitNoneLeftOver(int keyBits) const = 0;
    virtual QString someSharesFit(int count, int keyBits) const = 0;
    virtual QString someSharesFitNoneLeftOver(int count, int keyBits) const = 0;
    virtual QString noValidKey() const = 0;
    virtual QString tooFewShares() const = 0;
    // Three or more texts entered, but fewer than three of them read as shares.
    virtual QString tooFewReadableShares(int entered, int readable) const = 0;
    virtual QString differentKeys() const = 0;
    virtual QString keyFingerprint(const QString &fingerprint) const = 0;
    virtual QString checkFailed() const = 0;
    // A field's label with the share's own number, and the number alone, as the next step names the
    // friend who holds it; a share without a number that could be read is named by its field.
    virtual QString keyFragmentWithNumber(const QString &label, int number) const = 0;
    virtual QString shareNumber(int number) const = 0;
    virtual QString shareTypedIn(int n) const = 0;
    // The next step that names a share by its number, with what that number is on the paper.
    virtual QString withShareNumberNote(const QString &nextStep) const = 0;
    // Several shares named in one sentence.
    virtual QString shareNames(const QStringList &names) const = 0;
    // Why a share cannot be read, and how to fix it; `part` counts from 1.
    virtual QString faultFullWidth(const QString &character) const = 0;
    virtual QString faultNotHexDigit(const QString &character, int part) const = 0;
    virtual QString faultNotDecimalDigit(const QString &character, int part) const = 0;
    virtual QString faultLookAlike(const QString &character, int part, int digit) const = 0;
    virtual QString faultWhiteSpace(int part) const = 0;
    virtual QString faultMissingDash(int part) const = 0;
    virtual QString faultMissingBar(int part) const = 0;
    virtual QString faultEmptyNumber(int part) const = 0;
    virtual QString faultEmptyPart(int part) const = 0;
    virtual QString faultOther() const = 0;
    virtual QString shareCutShort(int part) const = 0;
    // Characters named rather than shown, as they look like nothing or like another one.
    enum class Invisible {
        ZeroWidthSpace,
        ZeroWidthNonJoiner,
        ZeroWidthJoiner,
        WordJoiner,
        SoftHyphen,
        ByteOrderMark,
        LeftToRightMark,
        RightToLeftMark,
        Other,
    };
    enum class Dash { MinusSign, EnDash, EmDash, Hyphen, Other };
    enum class Script { Cyrillic, Greek, Armenian };
    // More reasons a share cannot be read; `code` is the character's "U+" code.
    virtual QString faultDoubleDash(int part) const = 0;
    virtual QString faultOtherDash(const QString &character, Dash dash, const QString &code,
                                   int part) const = 0;
    virtual QString faultInvisible(Invisible character, const QString &code, int part) const = 0;
    virtual QString faultOtherScript(const QString &character, Script script, int part) const = 0;
    // A share with more parts than any share has (`most`).
    virtual QString shareTooManyParts(int parts, int most) const = 0;
    // The last line of the summary: what to do now, naming the shares to look at.
    virtual QString nextStepReadAgain(const QString &names, int count) const = 0;
    virtual QString nextStepReadAgainOrAdd(const QString &names, int count) const = 0;
    virtual QString nextStepAddShare() const = 0;
    // A full-width character or a letter for a digit: mended at the keyboard, in the fields named.
    virtual QString nextStepRetype(const QString &fields, int count) const = 0;
    virtual QString nextStepRetypeOrLeaveOut(const QString &fields, int count) const = 0;
    virtual QString nextStepUseShares() const = 0;
    virtual QString keyFingerprintNote() const = 0;
    virtual QString showShares() const = 0;
    // The key card's way into the Key Test Tool after a failed restoration.
    virtual QString findWrongShare() const = 0;

    // What assistive technology calls the home screen's progress bar.
    virtual QString decryptionProgress() const = 0;

    // The MD5 field's verdict on 1 to 31 digits, and the one on an intact file that the key did
    // not open.
    virtual QString md5Incomplete(int digits) const = 0;
    virtual QString md5MatchesEncryptedFileKeyWrong() const = 0;

    // The controller's fixed Chinese messages, said in this language on the line below them; empty
    // in Chinese, where they already read as they should. `error` is the unexpected error's own
    // text, empty when it has none.
    virtual QString besideNoFileChosen() const = 0;
    virtual QString besideNoKeyRestored() const = 0;
    virtual QString besideDecryptionFailed() const = 0;
    virtual QString besideDecryptionError(const QString &error) const = 0;
    virtual QString besideDecryptionSucceeded() const = 0;
    virtual QString besideTooFewShares(int needed, int given) const = 0;
    virtual QString besideRestorationFailed() const = 0;
    virtual QString besideRestorationError(const QString &error) const = 0;

    // Why a decryption failed and what to do about it: one line under the message; empty for None.
    virtual QString cause(DecryptionFailure cause) const = 0;

    // The Key Test Tool's search for a slip of the hand. A proposal's row names the share
    // ("Key Fragment 2 (No. 4)"), then each change, then what confirms it.
    virtual QString tryRepair() const = 0;
    virtual QString useThisRepair() const = 0;
    virtual QString repairSearching() const = 0;
    virtual QString repairReplaced(int part, int digit, const QString &typed,
                                   const QString &proposed) const = 0;
    virtual QString repairExtra(int part, int digit, const QString &typed) const = 0;
    virtual QString repairMissing(int part, int digit, const QString &proposed) const = 0;
    virtual QString repairSwapped(int part, int digit, const QString &typed,
                                  const QString &proposed) const = 0;
    virtual QString repairIndex(int part, const QString &typed, const QString &proposed) const = 0;
    virtual QString repairHalfWidth() const = 0;
    virtual QString repairValue(int part, int digits) const = 0;
    // The share's name, then its changes, joined as a sentence.
    virtual QString repairRow(const QString &share, const QStringList &changes) const = 0;
    virtual QString repairByMd5() const = 0;
    virtual QString repairByShares() const = 0;
    virtual QString repairByFile() const = 0;
    virtual QString repairByFormat() const = 0;
    // The digits around a change as typed, the changed one in brackets.
    virtual QString repairAround(const QString &marked) const = 0;
    virtual QString repairsFound(int count) const = 0;
    virtual QString repairOthers(int count) const = 0;
    // Nothing found: ask the friends with these shares (names) to read them aloud, or add a share.
    virtual QString repairNothingFound(const QString &names) const = 0;
    virtual QString repairBounded() const = 0;
    // What the decrypted file's first bytes are with a key: a known kind of file (its short name,
    // the same in every language), readable text, or data far from random.
    virtual QString contentSignature(const QString &kind) const = 0;
    virtual QString contentText() const = 0;
    virtual QString contentStructured() const = 0;
    // Confirmed by the file's first bytes (one of the three above).
    virtual QString repairByContent(const QString &content) const = 0;
    // Other key fragments whose full-width or look-alike characters the same repair reads as meant.
    virtual QString repairMapped(const QString &names) const = 0;
    // Changes in different key fragments that give one key: any of them recovers the file.
    virtual QString repairTwins(int count) const = 0;
    // Different keys that only the padding check (or only the key's form) supports: how many, how
    // many keys the test saw and how many wrong ones it lets through by chance among them.
    virtual QString repairTie(int count, qlonglong tested, qlonglong byChance, bool padding) const = 0;
    // The shares as typed need no repair, and what says so.
    virtual QString nothingWrongByMd5() const = 0;
    virtual QString nothingWrongByShares() const = 0;
    virtual QString nothingWrongByContent(const QString &content) const = 0;
    virtual QString nothingWrongByPadding() const = 0;
    virtual QString nothingWrongByFormat() const = 0;
    // An MD5 value was there, and no key tried gives it.
    virtual QString repairMd5NoneMatched() const = 0;
    // The shares read and rebuild a key of the right form that the file refuses, and no slip gives
    // one that the file's content or the MD5 value confirms.
    virtual QString repairOtherDeposit(qlonglong tested, qlonglong byChance) const = 0;
    // While the search runs: its stage, and the button that stops it.
    virtual QString repairStageOneSlip() const = 0;
    virtual QString repairStageContent() const = 0;
    virtual QString repairStageMd5() const = 0;
    virtual QString repairStageTwoSlips() const = 0;
    virtual QString stopRepair() const = 0;

    // The success box's button that opens the decrypted file's folder.
    virtual QString showInFolder() const = 0;
    // The error box's button after a folder that could not take the decrypted file (no permission,
    // a full disk): decrypts again into a folder the user chooses.
    virtual QString decryptIntoAnotherFolder() const = 0;
    // The red notice when the system would not open that folder.
    virtual QString folderNotOpened() const = 0;
    // The file dialog's one filter, before its pattern.
    virtual QString allFiles() const = 0;
};

// The table for the locale's language ("en" or "zh"); any other language is a programming error
// and throws std::invalid_argument.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale);
bool isSupportedLocale(const QLocale &locale);

// The service's web address, fixed at build time.
QString officialWebsiteAddress();
