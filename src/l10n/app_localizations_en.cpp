/*
 * Builds the English wording behind the AppLocalizations interface: plain labels come back as they
 * are, and other texts are filled in from the numbers, names or failure values that the caller
 * passes. The class keeps no state, so its methods can be called in any order and the same
 * arguments give the same text. Some methods return whole sentences, others lower-case pieces
 * meant to be set inside another method's text. Several messages quote a button or menu label that
 * another method returns, so rewording a label means rewording its quotes too. Other source files
 * get at the class through makeEnglishLocalizations(), since the class itself sits in an unnamed
 * namespace.
 */
#include "l10n/app_localizations.h"

namespace {

// The English screen texts.
class AppLocalizationsEn final : public AppLocalizations
{
public:
    QString keyFragments() const override { return QStringLiteral("Key Fragments"); }

    // Fills in the number as it is given, without adding 1, so the caller passes it the way the
    // user counts the fields: 2 gives "Key Fragment 2". shareSameAs(), shareSameIndex() and
    // shareTypedIn() name a field in the same words, so all four have to keep the same wording.
    QString keyFragment(int n) const override { return QStringLiteral("Key Fragment %1").arg(n); }

    QString restoreKeyButton() const override { return QStringLiteral("Restore Key"); }

    QString restoredAesKey() const override { return QStringLiteral("Restored AES Key"); }

    QString encryptedFile() const override { return QStringLiteral("Encrypted File"); }

    QString noFileSelected() const override { return QStringLiteral("No file selected"); }

    QString selectFile() const override { return QStringLiteral("Select File"); }

    QString md5Label() const override { return QStringLiteral("MD5 Value (Secret ID)"); }

    QString md5Hint() const override { return QStringLiteral("Please enter MD5 value (Secret ID)"); }

    QString md5MatchesDecryptedFile() const override { return QStringLiteral("Matches the decrypted file"); }

    // A match with the encrypted file shows only that the download or copy is whole. The text must
    // not sound like md5MatchesDecryptedFile(), because the MD5 value then says nothing about what
    // the decryption produced.
    QString md5MatchesEncryptedFile() const override
    {
        return QStringLiteral(
            "Matches the encrypted file: the file is intact, but this does not vouch for the decrypted file");
    }

    // A mismatch has three possible causes that the value alone cannot tell apart, so the text
    // lists them all instead of blaming one.
    QString md5DoesNotMatch() const override
    {
        return QStringLiteral(
            "Does not match this file: the MD5 value may be mistyped, the file may be damaged, or the "
            "key may be wrong. Do not rely on the decrypted file until this is resolved.");
    }

    QString outputLooksRandom() const override
    {
        return QStringLiteral(
            "The file was decrypted, but what came out shows no sign of a known kind of file. A wrong "
            "key gives that about once in 256 tries. If the decrypted file does not open, check the key "
            "fragments with Tools → Key Test Tool.");
    }

    QString startDecryption() const override { return QStringLiteral("Start Decryption"); }

    QString fileMenu() const override { return QStringLiteral("File(F)"); }

    QString openEncryptedFile() const override { return QStringLiteral("Open Encrypted File..."); }

    QString exitApp() const override { return QStringLiteral("Exit"); }

    // Messages that send the user here write "Tools → Key Test Tool", without the bracketed
    // letter. If this label or keyTestTool() is renamed, those messages have to follow, among them
    // outputLooksRandom(), md5MatchesEncryptedFileKeyWrong() and several texts in cause().
    QString toolsMenu() const override { return QStringLiteral("Tools(T)"); }

    QString keyTestTool() const override { return QStringLiteral("Key Test Tool"); }

    QString keyTestComingSoon() const override { return QStringLiteral("Key test tool coming soon..."); }

    QString languageMenu() const override { return QStringLiteral("Language(L)"); }

    QString helpMenu() const override { return QStringLiteral("Help(H)"); }

    QString manual() const override { return QStringLiteral("Manual"); }

    QString userGuide() const override { return QStringLiteral("User Guide"); }

    // The steps follow the order in which the program has to be used: the key is rebuilt before a
    // file can be decrypted with it. The minimum of 3 fragments is written out here and again in
    // tooFewShares(), so a change of the threshold touches both.
    QString userGuideContent() const override
    {
        return QStringLiteral(
            "Decryption Tool Instructions:\n\n"
            "1. Collect key fragments from each friend\n"
            "2. Fill in at least 3 key fragments (for example, with 5 friends as trustees)\n"
            "3. Click to reconstruct the key\n"
            "4. Select the encrypted secret file and fill in the MD5 value (Secret ID)\n"
            "5. Click the decrypt button");
    }

    QString about() const override { return QStringLiteral("About"); }

    QString appName() const override { return QStringLiteral("Veldrin"); }

    QString aboutDescription() const override
    {
        return QStringLiteral(
            "This is a dedicated decryption tool for Quorvane. For maximum security, please "
            "disconnect from the internet while operating.");
    }

    QString officialWebsite(const QString &address) const override
    {
        // One .arg() call does not scan the text it has just inserted, so an address with
        // percent-encoded characters such as %20 is shown unchanged.
        return QStringLiteral("Quorvane Official Website: %1").arg(address);
    }

    QString viewLicenses() const override { return QStringLiteral("View licenses"); }

    QString licenses() const override { return QStringLiteral("Licenses"); }

    QString keyTestExplanation() const override
    {
        return QStringLiteral(
            "Enter every key fragment you have, one in each field. The tool checks each one and "
            "which of them fit together. Nothing is decrypted, and no file is read or written.");
    }

    QString addShareField() const override { return QStringLiteral("Add a Key Fragment Field"); }

    QString checkShares() const override { return QStringLiteral("Check Key Fragments"); }

    QString useTheseShares() const override { return QStringLiteral("Use These Key Fragments"); }

    QString closeDialog() const override { return QStringLiteral("Close"); }

    // Puts a field's label in front of what was found out about it. The findings, such as
    // shareFits(), shareDoesNotFit() and shareCannotBeChecked(), start in lower case and have no
    // full stop for this reason: "Key Fragment 2" and shareFits() give "Key Fragment 2: fits".
    QString shareResult(const QString &label, const QString &finding) const override
    {
        // Joining with + instead of .arg() keeps any "%1" inside the label or the finding as plain
        // text, which matters because a finding can quote what the user typed.
        return label + QStringLiteral(": ") + finding;
    }

    QString shareFits() const override { return QStringLiteral("fits"); }

    QString shareDoesNotFit() const override
    {
        return QStringLiteral("does not fit with the other key fragments");
    }

    // The reason is one of the fault texts below, which are worded to follow a colon. With
    // faultEmptyPart(2) the result is "not a valid key fragment: part 2 is empty: remove the extra
    // “|”", and shareResult() can then put the label in front.
    QString shareNotValid(const QString &reason) const override
    {
        return QStringLiteral("not a valid key fragment: ") + reason;
    }

    QString shareSameAs(int n) const override { return QStringLiteral("same as Key Fragment %1").arg(n); }

    // Differs from shareSameAs(): there the whole key fragment is a repeat, here only the index
    // agrees with that of field n.
    QString shareSameIndex(int n) const override
    {
        return QStringLiteral("same index as Key Fragment %1").arg(n);
    }

    // Only the fragment's own count needs a singular form, because the second number stands
    // without a noun. Counts of 1 and 2 give "has 1 part, the others have 2"; counts of 3 and 2
    // give "has 3 parts, the others have 2". In the singular text %1 is therefore the other
    // fragments' count, not this one's.
    QString sharePartCount(int parts, int otherParts) const override
    {
        // English counts one part in the singular.
        return (parts == 1 ? QStringLiteral("has 1 part, the others have %1").arg(otherParts)
                           : QStringLiteral("has %1 parts, the others have %2").arg(parts).arg(otherParts));
    }

    QString shareCannotBeChecked() const override { return QStringLiteral("cannot be checked"); }
    QString shareTooLong() const override { return QStringLiteral("too long to be a key fragment"); }

    // keyBits is the key length in bits, not bytes, since it completes the usual name of the
    // cipher: 256 gives "AES-256".
    QString allSharesFit(int keyBits) const override
    {
        return QStringLiteral("All key fragments fit together. They rebuild a valid AES-%1 key.")
            .arg(keyBits);
    }

    // For the case where all fragments are used up in rebuilding the key. With no spare one to
    // test the result against, the text adds that limit, so it must not be swapped for
    // allSharesFit(), which leaves it out.
    QString allSharesFitNoneLeftOver(int keyBits) const override
    {
        return QStringLiteral(
                   "All key fragments fit together. They rebuild a valid AES-%1 key. No key fragment "
                   "is left over to cross-check them.")
            .arg(keyBits);
    }

    QString someSharesFit(int count, int keyBits) const override
    {
        // Each .arg() fills the lowest-numbered marker still left, so the order of the calls
        // matters: count goes to %1 and keyBits to %2. With 3 and 256 the text starts "3 key
        // fragments fit together and rebuild a valid AES-256 key".
        return QStringLiteral("%1 key fragments fit together and rebuild a valid AES-%2 key. The others are "
                              "wrong or belong to another secret.")
            .arg(count)
            .arg(keyBits);
    }

    // Says the same as someSharesFit() plus the warning that the agreeing fragments have no
    // further one to back them up. The shared wording is repeated in full, so an edit to one has
    // to be made in the other.
    QString someSharesFitNoneLeftOver(int count, int keyBits) const override
    {
        return QStringLiteral("%1 key fragments fit together and rebuild a valid AES-%2 key. The others are "
                              "wrong or belong to another secret. No further key fragment confirms them.")
            .arg(count)
            .arg(keyBits);
    }

    QString noValidKey() const override
    {
        return QStringLiteral("No combination of these key fragments rebuilds a valid key. Check them for "
                              "typing mistakes, or add another friend's key fragment. A friend may also have "
                              "handed over a key fragment of a different deposit (another secret).");
    }

    QString tooFewShares() const override { return QStringLiteral("Enter at least 3 key fragments."); }

    // entered counts the fragments that were filled in and readable those of them that could be
    // parsed. Both texts speak of marks above, so the caller has to show the faults of the single
    // fields before this message.
    QString tooFewReadableShares(int entered, int readable) const override
    {
        // Zero gets its own sentence because "only 0 can be read" would read badly. With 4 entered
        // and 2 readable the other branch gives "4 key fragments were entered, but only 2 can be
        // read".
        return readable == 0
                   ? QStringLiteral("%1 key fragments were entered, but none of them can be read: "
                                    "correct the ones marked above.")
                         .arg(entered)
                   : QStringLiteral("%1 key fragments were entered, but only %2 can be read: correct "
                                    "the ones marked above.")
                         .arg(entered)
                         .arg(readable);
    }

    // Covers a tie: more than one valid key comes out and none has more fragments behind it than
    // another, so the text names no key and asks for more evidence.
    QString differentKeys() const override
    {
        return QStringLiteral("These key fragments rebuild different valid keys, and no key is confirmed "
                              "by more of them than another. Add another friend's key fragment, or check "
                              "them all for typing mistakes.");
    }

    QString keyFingerprint(const QString &fingerprint) const override
    {
        return QStringLiteral("Key fingerprint: %1").arg(fingerprint);
    }

    QString checkFailed() const override { return QStringLiteral("The key fragments could not be checked."); }

    // Adds the number printed on the paper to the field's label, so that the two are not confused:
    // the label "Key Fragment 2" with number 5 gives "Key Fragment 2 (No. 5)".
    // withShareNumberNote() holds the explanation of "No.".
    QString keyFragmentWithNumber(const QString &label, int number) const override
    {
        return QStringLiteral("%1 (No. %2)").arg(label).arg(number);
    }

    QString shareNumber(int number) const override { return QStringLiteral("No. %1").arg(number); }

    // Starts in lower case and with "the" so that it can stand in the middle of a sentence, for
    // example after "ask the friend who holds" in nextStepReadAgain().
    QString shareTypedIn(int n) const override
    {
        return QStringLiteral("the key fragment typed in Key Fragment %1").arg(n);
    }

    // Puts the explanation behind a finished next-step sentence. It belongs with texts that
    // contain "No.", as shareNumber() and keyFragmentWithNumber() write it; the added piece brings
    // its own leading space and full stop.
    QString withShareNumberNote(const QString &nextStep) const override
    {
        return nextStep +
               QStringLiteral(" (\u201CNo.\u201D is the number before the \u201C-\u201D on the paper.)");
    }

    // Turns a list of names into running text, with commas between all but the last two: one name
    // stays alone, two give "A and B", three give "A, B and C". The result suits the names
    // argument of methods such as nextStepReadAgain(), which need the count separately because it
    // can no longer be read from the joined text.
    QString shareNames(const QStringList &names) const override
    {
        // value(0) gives an empty string for an empty list, where first() or last() would need at
        // least one element. This early return is what lets the line below call last() without a
        // check.
        if (names.size() < 2)
            return names.value(0);
        // first(n) takes the leading n names, here all but the last. With two names it is a list
        // of one, so join() adds no comma.
        return names.first(names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
               names.last();
    }

    // Full-width characters come from East Asian input methods and can look much like the normal
    // ones, so the text tells the user to switch the input method and not just to retype.
    QString faultFullWidth(const QString &character) const override
    {
        return QStringLiteral(
                   "contains the full-width character \u201C%1\u201D: switch the input method to half-width "
                   "and type the key fragment again")
            .arg(character);
    }

    // For the value behind the dash, which is hexadecimal. The index before the dash is decimal
    // and has its own text in faultNotDecimalDigit(), where a letter from a to f is a mistake as
    // well.
    QString faultNotHexDigit(const QString &character, int part) const override
    {
        // The typed character goes in before the part number. Should it be "%", the text holds “%”
        // followed by a closing quote, which is not a marker, so the second .arg() still finds %2.
        return QStringLiteral("\u201C%1\u201D in part %2 is not a hexadecimal digit (0-9, a-f): compare the "
                              "key fragment with the paper and type it again")
            .arg(character)
            .arg(part);
    }

    QString faultNotDecimalDigit(const QString &character, int part) const override
    {
        return QStringLiteral("\u201C%1\u201D in part %2 is not a digit: the number before \u201C-\u201D "
                              "takes only 0-9")
            .arg(character)
            .arg(part);
    }

    QString faultLookAlike(const QString &character, int part, int digit) const override
    {
        // %3 stands in the text twice, and a single .arg(digit) fills both places. The letter "o"
        // in part 2 with digit 0 gives "it is probably 0, so type 0 in its place".
        return QStringLiteral("the letter \u201C%1\u201D in part %2 is not a digit: it is probably %3, so "
                              "type %3 in its place")
            .arg(character)
            .arg(part)
            .arg(digit);
    }

    QString faultWhiteSpace(int part) const override
    {
        return QStringLiteral("part %1 has a space inside a number: remove the space").arg(part);
    }

    // For a part such as "13f", where index and value run together. Where they divide cannot be
    // told from the text alone, so the user is sent back to the paper.
    QString faultMissingDash(int part) const override
    {
        return QStringLiteral("part %1 has no \u201C-\u201D between its index and its value: add it as on "
                              "the paper")
            .arg(part);
    }

    // For two separate dashes in one part: "1-3f2-9c" is probably "1-3f|2-9c" with the bar left
    // out. Two dashes side by side, as in "1--3f", are a different slip and have their own text in
    // faultDoubleDash().
    QString faultMissingBar(int part) const override
    {
        return QStringLiteral("part %1 has more than one \u201C-\u201D: a \u201C|\u201D between two parts "
                              "is probably missing")
            .arg(part);
    }

    // For a part that has its dash but lacks a side, such as "1-" or "-3f". An entirely empty
    // part, as between the bars of "1-3f||2-9c", belongs to faultEmptyPart().
    QString faultEmptyNumber(int part) const override
    {
        return QStringLiteral("part %1 has no number before or after its \u201C-\u201D: the key fragment "
                              "may have been cut short, so type it again in full")
            .arg(part);
    }

    QString faultEmptyPart(int part) const override
    {
        return QStringLiteral("part %1 is empty: remove the extra \u201C|\u201D").arg(part);
    }

    // The fallback where no closer description applies, so it states the whole expected form:
    // index-value parts with bars between them.
    QString faultOther() const override
    {
        return QStringLiteral("it is not written as index-value parts separated by \u201C|\u201D: compare "
                              "it with the paper");
    }

    // Starts with "does not fit" and not with "not a valid key fragment", because such a fragment
    // can be read without error; only a comparison with the others shows that a part is too short.
    QString shareCutShort(int part) const override
    {
        return QStringLiteral("does not fit: part %1 is shorter than in the other key fragments, as if cut "
                              "short when copied, so type it again in full")
            .arg(part);
    }

    QString faultDoubleDash(int part) const override
    {
        return QStringLiteral("part %1 has two \u201C-\u201D in a row: remove one of them").arg(part);
    }

    // Names the dash and gives its code as well, because many dashes look alike on screen. An en
    // dash in part 2 with the code "U+2013" gives "the “–” (en dash, U+2013) in part 2 is not the
    // “-” on the keyboard".
    QString faultOtherDash(const QString &character, Dash dash, const QString &code, int part) const override
    {
        // Stays empty unless a case below sets it. The switch has no default, so a value added to
        // Dash needs its own case here, or the brackets in the message start with a bare comma.
        QString name;
        switch (dash) {
        case Dash::MinusSign:
            name = QStringLiteral("minus sign");
            break;
        case Dash::EnDash:
            name = QStringLiteral("en dash");
            break;
        case Dash::EmDash:
            name = QStringLiteral("em dash");
            break;
        case Dash::Hyphen:
            name = QStringLiteral("hyphen");
            break;
        case Dash::Other:
            name = QStringLiteral("dash");
            break;
        }
        // All four values go in with one call, which fills the markers in a single pass and so
        // never takes inserted text for a marker. That overload accepts strings only, hence
        // QString::number(part).
        return QStringLiteral("the \u201C%1\u201D (%2, %3) in part %4 is not the \u201C-\u201D on the "
                              "keyboard: type \u201C-\u201D in its place")
            .arg(character, name, code, QString::number(part));
    }

    // Unlike the other character faults, this one does not quote the character, since there would
    // be nothing to see between the quotes. The user gets its name and code, and is told to type
    // by hand because pasting would bring the character back.
    QString faultInvisible(Invisible character, const QString &code, int part) const override
    {
        QString name;
        switch (character) {
        case Invisible::ZeroWidthSpace:
            name = QStringLiteral("zero-width space");
            break;
        case Invisible::ZeroWidthNonJoiner:
            name = QStringLiteral("zero-width non-joiner");
            break;
        case Invisible::ZeroWidthJoiner:
            name = QStringLiteral("zero-width joiner");
            break;
        case Invisible::WordJoiner:
            name = QStringLiteral("word joiner");
            break;
        case Invisible::SoftHyphen:
            name = QStringLiteral("soft hyphen");
            break;
        case Invisible::ByteOrderMark:
            name = QStringLiteral("byte order mark");
            break;
        case Invisible::LeftToRightMark:
            name = QStringLiteral("left-to-right mark");
            break;
        case Invisible::RightToLeftMark:
            name = QStringLiteral("right-to-left mark");
            break;
        // Without a name for the character the bracket holds the code alone, so this case returns
        // its own sentence with two markers instead of falling through to the one with three.
        case Invisible::Other:
            return QStringLiteral("part %1 holds an invisible character (%2): clear the field and type the "
                                  "key fragment by hand rather than pasting it")
                .arg(QString::number(part), code);
        }
        return QStringLiteral("part %1 holds an invisible character (%2, %3): clear the field and type the "
                              "key fragment by hand rather than pasting it")
            .arg(QString::number(part), name, code);
    }

    QString faultOtherScript(const QString &character, Script script, int part) const override
    {
        // Each listed script sets the name. There is no general fallback as in faultOtherDash(),
        // so a new Script value needs a case here, or the sentence speaks of "the  alphabet"
        // without a name.
        QString name;
        switch (script) {
        case Script::Cyrillic:
            name = QStringLiteral("Cyrillic");
            break;
        case Script::Greek:
            name = QStringLiteral("Greek");
            break;
        case Script::Armenian:
            name = QStringLiteral("Armenian");
            break;
        }
        return QStringLiteral("\u201C%1\u201D in part %2 is a letter of the %3 alphabet, not of the Latin "
                              "one: switch the keyboard to English and type it again")
            .arg(character, QString::number(part), name);
    }

    // parts is what was found and most is the largest count a real fragment has: 4 and 2 give "has
    // 4 parts, but no key fragment has more than 2". Two fragments typed into one field are the
    // likely reason, so the text says so.
    QString shareTooManyParts(int parts, int most) const override
    {
        return QStringLiteral("has %1 parts, but no key fragment has more than %2: it may be two key "
                              "fragments run together, so compare it with the paper")
            .arg(parts)
            .arg(most);
    }

    // names is finished text that may already hold several names, and count only chooses between
    // singular and plural. The two have to agree: with "A and B" and a count of 1 the sentence
    // would speak of one friend.
    QString nextStepReadAgain(const QString &names, int count) const override
    {
        return count == 1 ? QStringLiteral("Next step: ask the friend who holds %1 to read it out again, "
                                           "or leave it out.")
                                .arg(names)
                          : QStringLiteral("Next step: ask the friends who hold %1 to read them out "
                                           "again, or leave them out.")
                                .arg(names);
    }

    // Offers adding a fragment where nextStepReadAgain() offers leaving one out. The choice
    // between the two lies with the caller, who knows whether enough fragments would remain.
    QString nextStepReadAgainOrAdd(const QString &names, int count) const override
    {
        return count == 1 ? QStringLiteral("Next step: ask the friend who holds %1 to read it out again, "
                                           "or add another friend's key fragment.")
                                .arg(names)
                          : QStringLiteral("Next step: ask the friends who hold %1 to read them out "
                                           "again, or add another friend's key fragment.")
                                .arg(names);
    }

    QString nextStepAddShare() const override
    {
        return QStringLiteral("Next step: add another friend's key fragment.");
    }

    // fields names the fields to correct, and count only decides between "it" and "them" at the
    // end. "As said above" relies on the fault texts being shown before this step.
    // nextStepRetypeOrLeaveOut() differs only in letting the user drop the fragments instead.
    QString nextStepRetype(const QString &fields, int count) const override
    {
        return count == 1 ? QStringLiteral("Next step: switch the input method to half-width (English) and "
                                           "correct %1 as said above, or type it again.")
                                .arg(fields)
                          : QStringLiteral("Next step: switch the input method to half-width (English) and "
                                           "correct %1 as said above, or type them again.")
                                .arg(fields);
    }

    QString nextStepRetypeOrLeaveOut(const QString &fields, int count) const override
    {
        return count == 1 ? QStringLiteral("Next step: switch the input method to half-width (English) and "
                                           "correct %1 as said above, or leave it out.")
                                .arg(fields)
                          : QStringLiteral("Next step: switch the input method to half-width (English) and "
                                           "correct %1 as said above, or leave them out.")
                                .arg(fields);
    }

    // Quotes the label from useTheseShares() word for word, so the two have to be changed
    // together. It also promises that three fragments are carried over, even if more of them fit.
    QString nextStepUseShares() const override
    {
        return QStringLiteral(
            "Next step: press Use These Key Fragments to put three of them into the main window.");
    }

    QString keyFingerprintNote() const override
    {
        return QStringLiteral(
            "The same key fragments always give the same fingerprint, so it can be compared "
            "with an earlier check.");
    }

    QString showShares() const override { return QStringLiteral("Show key fragments"); }

    QString findWrongShare() const override { return QStringLiteral("Find the Wrong Key Fragment\u2026"); }

    QString decryptionProgress() const override { return QStringLiteral("Decryption progress"); }

    // An MD5 value has 128 bits, which makes 32 hexadecimal digits at 4 bits each. digits is how
    // many have been entered so far: 30 gives "30 of 32 digits".
    QString md5Incomplete(int digits) const override
    {
        return QStringLiteral("The MD5 value is incomplete: %1 of 32 digits.").arg(digits);
    }

    // For a file that is shown to be whole but was not opened properly. Damage is ruled out by the
    // match, which leaves the key, so this text can blame it outright where md5DoesNotMatch() has
    // to list several causes.
    QString md5MatchesEncryptedFileKeyWrong() const override
    {
        return QStringLiteral(
            "Matches the encrypted file: the file is intact, so the key is wrong and one of "
            "the key fragments with it. Check them with Tools → Key Test Tool.");
    }

    QString besideNoFileChosen() const override
    {
        return QStringLiteral("Please choose the encrypted file first.");
    }

    // Quotes the label of restoreKeyButton(), so a new label has to be repeated here.
    QString besideNoKeyRestored() const override
    {
        return QStringLiteral("Please press the Restore Key button first.");
    }

    QString besideDecryptionFailed() const override { return QStringLiteral("Decryption failed."); }

    QString besideDecryptionError(const QString &error) const override
    {
        // An empty error, null included, would leave the sentence ending in a colon with nothing
        // after it, so it gets the words "unknown error". besideRestorationError() does the same.
        return error.isEmpty() ? QStringLiteral("Error during decryption: unknown error.")
                               : QStringLiteral("Error during decryption: %1").arg(error);
    }

    QString besideDecryptionSucceeded() const override
    {
        return QStringLiteral("Decryption complete! Output file: the path above.");
    }

    // The threshold comes in as an argument here, while tooFewShares() has the 3 written into its
    // text. With 3 needed and 2 given it ends "at least 3 valid key fragments are needed, only 2
    // now."
    QString besideTooFewShares(int needed, int given) const override
    {
        return QStringLiteral("Key restoration failed: at least %1 valid key fragments are needed, only %2 "
                              "now.")
            .arg(needed)
            .arg(given);
    }

    QString besideRestorationFailed() const override
    {
        return QStringLiteral("Key restoration failed: the key fragments may be invalid or malformed.");
    }

    QString besideRestorationError(const QString &error) const override
    {
        return error.isEmpty() ? QStringLiteral("Key restoration error: unknown error.")
                               : QStringLiteral("Key restoration error: %1").arg(error);
    }

    // Turns each failure into what happened and what the user can do next. Where an earlier output
    // file is concerned, the text also says what became of it, so those words are a promise about
    // how the decryption code behaved. The parameter hides the method of the same name inside the
    // body.
    QString cause(DecryptionFailure cause) const override
    {
        // No default: a cause added to the enum does not compile until it has its words here.
        switch (cause) {
        // Nothing went wrong, so there is nothing to say: the result is a null string, which
        // isEmpty() reports as empty.
        case DecryptionFailure::None:
            return {};
        // The key itself is not a usable AES key, so the file is not mentioned. WrongKeyOrDamaged
        // is for a key that has the right form but does not open the file.
        case DecryptionFailure::NoKey:
            return QStringLiteral(
                "The restored key is not a valid AES key. Check the key fragments with Tools → "
                "Key Test Tool.");
        case DecryptionFailure::InputMissing:
            return QStringLiteral("The encrypted file is no longer there: it may have been moved, renamed or "
                                  "deleted. Choose it again.");
        case DecryptionFailure::InputNotAFile:
            return QStringLiteral(
                "What was chosen is not a file (a folder, for example). Choose the encrypted "
                "file itself.");
        case DecryptionFailure::InputUnreadable:
            return QStringLiteral("The encrypted file cannot be read. Copy it to another folder, such as "
                                  "Documents, choose the copy and try again.");
        case DecryptionFailure::InputChanged:
            return QStringLiteral(
                "The encrypted file changed while it was being read. Wait until it is fully "
                "copied or saved, then try again.");
        case DecryptionFailure::TooShort:
            return QStringLiteral(
                "This file is too short to be an encrypted file. Check that you chose the right "
                "file and that it was copied completely.");
        // AES works in blocks of 16 bytes. Encrypted data of 1000 bytes would be 62 whole blocks,
        // 992 bytes, with 8 left over, which points to a cut or damaged copy and not to the key.
        case DecryptionFailure::NotWholeBlocks:
            return QStringLiteral(
                "This file's length does not fit an encrypted file: it was cut short or damaged "
                "when copied, or it is another file. Copy it again from the original.");
        // A failed opening looks the same for a wrong key and for damaged data, so the text names
        // the key first and keeps damage as a possibility.
        case DecryptionFailure::WrongKeyOrDamaged:
            return QStringLiteral("The key does not open this file. Check the key fragments with Tools → Key "
                                  "Test Tool; the file may also be damaged.");
        // Writing the output here would overwrite the very file being read, since the output name
        // is a link to it. The text therefore has the user remove the link from the way, not the
        // encrypted file.
        case DecryptionFailure::OutputIsInput:
            return QStringLiteral(
                "The decrypted file's name leads to the encrypted file itself (a link to it). "
                "Move or rename that link, then try again.");
        case DecryptionFailure::OutputNotAFile:
            return QStringLiteral(
                "A folder already has the decrypted file's name. Rename or move it, then try "
                "again.");
        // The text tells the user that the earlier file was left as it was, so this cause may be
        // reported only if nothing has been written to that file. The same goes for OutputInUse
        // below.
        case DecryptionFailure::OutputReadOnly:
            return QStringLiteral(
                "An earlier decrypted file here is read-only and was left as it was. Remove its "
                "read-only mark, or move it away, and try again.");
        case DecryptionFailure::OutputInUse:
            return QStringLiteral(
                "An earlier decrypted file here is open in another program and was left as it "
                "was. Close that program and try again.");
        case DecryptionFailure::KeptEarlierOutput:
            return QStringLiteral(
                "What came out this time does not match the MD5 value, so the earlier decrypted "
                "file here was kept as it was. Check the MD5 value, and check the key fragments "
                "with Tools → Key Test Tool.");
        // Looking random is a strong sign of a wrong key but not a proof, so unlike
        // KeptEarlierOutput this text gives a user who is sure of the key a way on: move the
        // earlier file and decrypt again.
        case DecryptionFailure::KeptEarlierOutputLooksRandom:
            return QStringLiteral(
                "What came out this time looks like the random bytes a wrong key gives, so the "
                "earlier decrypted file here was kept as it was. Check the key fragments with "
                "Tools → Key Test Tool; if you are sure the key is right, move the earlier file "
                "elsewhere and decrypt again.");
        case DecryptionFailure::OutputNameTooLong:
            return QStringLiteral(
                "The decrypted file's name would be longer than this disk allows. Rename the "
                "encrypted file to a shorter name, choose it again and try again.");
        // Refers to the button by the label from decryptIntoAnotherFolder() and says it is
        // "below", so the button has to be on offer when this message is shown. DiskFull relies on
        // the same.
        case DecryptionFailure::NoPermission:
            return QStringLiteral("The decrypted file cannot be written in this folder. Press Decrypt into "
                                  "Another Folder… below and choose a folder you can write to, such as "
                                  "Documents.");
        case DecryptionFailure::DiskFull:
            return QStringLiteral("There is not enough free space on this disk for the decrypted file. Free "
                                  "some space, or press Decrypt into Another Folder… below and choose a "
                                  "folder on another disk.");
        // FAT32 stores a file's size in 32 bits, so a file ends at 4294967295 bytes, one short of
        // 4 GB. Another folder on the same disk would not help, which is why the advice is a disk
        // with a different file system.
        case DecryptionFailure::OutputTooLarge:
            return QStringLiteral(
                "The decrypted file is too large for this disk's file system (FAT32 takes at most "
                "4 GB in one file). Copy the encrypted file to a disk formatted as NTFS or exFAT "
                "and try again.");
        case DecryptionFailure::OutputReplaced:
            return QStringLiteral(
                "Another program changed the decrypted file while it was being written, and its "
                "file was left alone. Try again.");
        // The one failure here whose text says that the decrypted file is complete: only its place
        // has changed. The user is sent to look for it before decrypting again.
        case DecryptionFailure::FolderMoved:
            return QStringLiteral(
                "The folder was moved or renamed by another program while the decrypted file "
                "was written into it. The file is complete, in that folder at its new place; "
                "look for it there, or decrypt again.");
        case DecryptionFailure::WriteFailed:
            return QStringLiteral(
                "The decrypted file could not be written. If the folder is on a removable drive "
                "or a network, copy the encrypted file to another folder, such as Documents, and "
                "try again.");
        case DecryptionFailure::Stopped:
            return QStringLiteral(
                "The decryption was stopped because the program was closing. Start it again.");
        case DecryptionFailure::Unexpected:
            return QStringLiteral(
                "Something unexpected went wrong inside the program, such as running out of "
                "memory. Close other programs and try again.");
        }
        // Reached only by a value that matches none of the cases above, since each of them
        // returns. C++ lets an enum variable hold such a value, and without this line the method
        // would then end without a result.
        return {};
    }

    QString tryRepair() const override { return QStringLiteral("Try to Repair"); }
    QString useThisRepair() const override { return QStringLiteral("Use This Repair"); }
    QString repairSearching() const override { return QStringLiteral("Looking for a slip of the hand…"); }
    // Describes one wrongly typed digit. part and digit are shown unchanged, so the caller has to
    // count them as a reader would. The result is a piece without a full stop, which repairRow()
    // joins with others.
    QString repairReplaced(int part, int digit, const QString &typed, const QString &proposed) const override
    {
        // The two numbers go in first, one at a time, which leaves %3 and %4. Both texts then go
        // in with one call, so typed text that happened to contain "%4" would not be filled with
        // the proposal.
        return QStringLiteral("part %1, digit %2: typed “%3”, the paper may show “%4”")
            .arg(part)
            .arg(digit)
            .arg(typed, proposed);
    }
    QString repairExtra(int part, int digit, const QString &typed) const override
    {
        return QStringLiteral("part %1, digit %2: typed “%3”, which may not be on the paper")
            .arg(part)
            .arg(digit)
            .arg(typed);
    }
    QString repairMissing(int part, int digit, const QString &proposed) const override
    {
        return QStringLiteral("part %1, digit %2: the paper may show “%3” here, which was not typed")
            .arg(part)
            .arg(digit)
            .arg(proposed);
    }
    // Two neighbouring digits changed places. Only the first position is passed and the second is
    // digit + 1: position 7 with "3a" typed and "a3" proposed gives "digits 7–8: typed “3a”, the
    // paper may show “a3”".
    QString repairSwapped(int part, int digit, const QString &typed, const QString &proposed) const override
    {
        return QStringLiteral("part %1, digits %2–%3: typed “%4”, the paper may show “%5”")
            .arg(part)
            .arg(digit)
            .arg(digit + 1)
            .arg(typed, proposed);
    }
    QString repairIndex(int part, const QString &typed, const QString &proposed) const override
    {
        return QStringLiteral("part %1, the number before the “-”: typed “%2”, the paper may show “%3”")
            .arg(part)
            .arg(typed, proposed);
    }
    // Has no part or digit numbers, because it speaks for a whole fragment in which such
    // characters were read as digits. repairMapped() says the same of fragments that are listed by
    // name.
    QString repairHalfWidth() const override
    {
        return QStringLiteral(
            "full-width or look-alike characters (such as “１” or “o”) read as the digits they "
            "stand for; switch the input method to half-width (English) before typing key fragments");
    }
    QString repairValue(int part, int digits) const override
    {
        // The second marker takes a finished phrase and not a bare number, so that one digit gets
        // the singular: 1 gives "1 digit" and 5 gives "5 digits".
        return QStringLiteral(
                   "part %1: the other key fragments fix this part's value, which differs from what was "
                   "typed in %2")
            .arg(part)
            .arg(digits == 1 ? QStringLiteral("1 digit") : QStringLiteral("%1 digits").arg(digits));
    }
    // Joins the pieces from methods such as repairReplaced() and repairExtra() into one sentence
    // and adds the full stop they lack: "Key Fragment 2" with one change gives "Key Fragment 2,
    // part 1, digit 5: typed “3”, the paper may show “8”." The list needs at least one change, or
    // the comma has nothing to introduce.
    QString repairRow(const QString &share, const QStringList &changes) const override
    {
        return share + QStringLiteral(", ") + changes.join(QStringLiteral("; ")) + u'.';
    }
    // The repairBy texts grade the evidence: "Confirmed" for the MD5 value, the other fragments
    // and recognised content, "Supported" for the check of the file's end, and "Supported only"
    // for the key's format. The user decides by these words, so weaker evidence must not borrow
    // the stronger ones.
    QString repairByMd5() const override
    {
        return QStringLiteral("Confirmed: with this repair the file decrypts to the MD5 value you entered.");
    }
    QString repairByShares() const override
    {
        return QStringLiteral("Confirmed by the other key fragments: with this repair they all fit.");
    }
    // A check that lets 1 wrong key in 256 through is weak once many keys are tried: 2560 wrong
    // keys would give about 10 chance passes. That is why the text asks for the MD5 value.
    QString repairByFile() const override
    {
        return QStringLiteral(
            "Supported by the chosen file, whose end decrypts correctly with it; about one wrong "
            "key in 256 passes this too. Enter the MD5 value in the main window to be sure.");
    }
    QString repairByFormat() const override
    {
        return QStringLiteral(
            "Supported only by the key's format. Choose the encrypted file in the main window "
            "to check it against the file.");
    }
    QString repairAround(const QString &marked) const override
    {
        return QStringLiteral("As typed: …%1…").arg(marked);
    }
    // Meant for a count of 1 or more; an empty result has its own text in repairNothingFound().
    // The plural text says that the likeliest comes first, so the caller has to sort the repairs
    // that way.
    QString repairsFound(int count) const override
    {
        return count == 1
                   ? QStringLiteral("One repair found. Compare it with the paper before you use it.")
                   : QStringLiteral("%1 possible repairs found, the likeliest first. Compare each with the "
                                    "paper before you use it.")
                         .arg(count);
    }
    QString repairOthers(int count) const override
    {
        return count == 1 ? QStringLiteral("1 more candidate is not shown.")
                          : QStringLiteral("%1 more candidates are not shown.").arg(count);
    }
    QString repairNothingFound(const QString &names) const override
    {
        return QStringLiteral(
                   "No single slip of the hand explains these key fragments. Ask the friends who gave them "
                   "(%1) to read them aloud while you compare, or add another friend's key fragment.")
            .arg(names);
    }
    QString repairBounded() const override
    {
        return QStringLiteral("The search stopped at its limit before it had tried everything.");
    }

    // Gives a predicate without a subject, as do contentText() and contentStructured().
    // repairByContent() and nothingWrongByContent() put it right after "the decrypted file", so a
    // new kind of content has to be worded to follow those words.
    QString contentSignature(const QString &kind) const override
    {
        return QStringLiteral("begins like a %1 file").arg(kind);
    }
    QString contentText() const override { return QStringLiteral("is readable text"); }
    QString contentStructured() const override
    {
        return QStringLiteral("is ordered data, not the random bytes a wrong key gives");
    }
    // With contentText() the sentence runs "with this repair the decrypted file is readable text,
    // which a wrong key practically never gives."
    QString repairByContent(const QString &content) const override
    {
        return QStringLiteral(
                   "Confirmed by the chosen file: with this repair the decrypted file %1, which a wrong "
                   "key practically never gives.")
            .arg(content);
    }
    QString repairMapped(const QString &names) const override
    {
        return QStringLiteral(
                   "Also in %1: full-width or look-alike characters read as the digits they stand for.")
            .arg(names);
    }
    QString repairTwins(int count) const override
    {
        return QStringLiteral(
                   "These %1 changes give the same key, so either one recovers the file; compare with the "
                   "paper to see which digit was mistyped.")
            .arg(count);
    }
    // For several different keys with equal support. It gives the numbers so that the user sees
    // how little the test proves: 2 keys, 5120 tried and 20 by chance, which is 5120 / 256, read
    // "2 different keys fit equally well" and "lets about 20 wrong ones through". byChance is
    // passed in, not worked out here.
    QString repairTie(int count, qlonglong tested, qlonglong byChance, bool padding) const override
    {
        // Chooses the test that the keys passed. Both phrases are singular, because the sentence
        // goes on with "supports them" and "it lets".
        const QString test = padding ? QStringLiteral("only the check of the file's end")
                                     : QStringLiteral("only the key's format");
        return QStringLiteral(
                   "%1 different keys fit equally well: %2 supports them, and among the %3 keys tried it "
                   "lets about %4 wrong ones through by chance. Nothing here tells which is right. Enter the "
                   "MD5 value (Secret ID) in the main window, or compare each proposal with the paper.")
            .arg(count)
            .arg(test)
            .arg(tested)
            .arg(byChance);
    }
    QString nothingWrongByMd5() const override
    {
        return QStringLiteral(
            "Nothing is wrong: these key fragments rebuild a key with which the file decrypts to the "
            "MD5 value you entered.");
    }
    // "More than it needs" is the point of this text: agreement proves something only if at least
    // one fragment is left over beyond those that rebuild the key.
    QString nothingWrongByShares() const override
    {
        return QStringLiteral(
            "Nothing is wrong: these key fragments rebuild a key that all of them, more than it needs, "
            "agree on.");
    }
    QString nothingWrongByContent(const QString &content) const override
    {
        return QStringLiteral(
                   "Nothing is wrong: these key fragments rebuild a key with which the decrypted file %1.")
            .arg(content);
    }
    // Says "Nothing to repair" and not "Nothing is wrong", as nothingWrongByFormat() does, because
    // passing the check of the file's end does not prove the key. The stronger opening is kept for
    // the MD5 value, spare fragments and content.
    QString nothingWrongByPadding() const override
    {
        return QStringLiteral(
            "Nothing to repair: these key fragments rebuild a key whose check of the file's end passes, "
            "and no single slip gives a key the file confirms better. Enter the MD5 value in the main "
            "window to be sure.");
    }
    QString nothingWrongByFormat() const override
    {
        return QStringLiteral(
            "Nothing to repair: these key fragments rebuild a key of the right form. Choose the encrypted "
            "file in the main window to check it against the file.");
    }
    QString repairMd5NoneMatched() const override
    {
        return QStringLiteral(
            "No repair gives a file with the MD5 value you entered. Either there is more than one slip, "
            "or the MD5 value belongs to another file: check it against the service's Secret ID.");
    }
    // Explains why no repair is offered although some keys passed the weak check: with 2560 tried
    // and about 10 expected by chance, a pass means little. The text asks for the MD5 value
    // because that can tell a typing slip from fragments of another deposit.
    QString repairOtherDeposit(qlonglong tested, qlonglong byChance) const override
    {
        return QStringLiteral(
                   "These key fragments read correctly and rebuild a key of the right form, but the chosen "
                   "file does not open with it, and no single slip gives a key that the file's content or "
                   "MD5 value confirms (of %1 keys tried, about %2 wrong ones pass the check of the file's "
                   "end by chance, so none is proposed). The key fragments may belong to another deposit, "
                   "or the chosen file is another one: check both with the service. If you have the MD5 "
                   "value (Secret ID), enter it in the main window and try again: it tells a mistyped "
                   "key fragment from another deposit.")
            .arg(tested)
            .arg(byChance);
    }
    QString repairStageOneSlip() const override
    {
        return QStringLiteral("Trying every single slip of the hand…");
    }
    QString repairStageContent() const override
    {
        return QStringLiteral("Checking what the file begins with for each candidate key…");
    }
    QString repairStageMd5() const override
    {
        return QStringLiteral("Decrypting the file for the MD5 value…");
    }
    // Tells the user that single slips gave nothing before the longer search begins, so it belongs
    // after the stage of repairStageOneSlip(). It mentions the wait because pairs of slips are far
    // more numerous than single ones.
    QString repairStageTwoSlips() const override
    {
        return QStringLiteral(
            "No single slip found: trying two slips in one value (this can take a few seconds)…");
    }
    QString stopRepair() const override { return QStringLiteral("Stop"); }

    QString showInFolder() const override { return QStringLiteral("Show in Folder"); }

    // The messages for NoPermission and DiskFull in cause() quote this label, so a change here has
    // to be repeated there.
    QString decryptIntoAnotherFolder() const override
    {
        return QStringLiteral("Decrypt into Another Folder\u2026");
    }

    // Concerns only the showing of the folder, not the decryption, so it reassures the user that
    // the file exists and relies on its path still being on screen.
    QString folderNotOpened() const override
    {
        return QStringLiteral(
            "The folder could not be opened. The decrypted file is at the path shown above.");
    }

    QString allFiles() const override { return QStringLiteral("All Files"); }
};

} // namespace

// Creates the object and hands it to the caller, who owns it and sees it only as an
// AppLocalizations. Each call makes a new one, and since they hold no data they are
// interchangeable.
std::unique_ptr<AppLocalizations> makeEnglishLocalizations()
{
    return std::make_unique<AppLocalizationsEn>();
}
