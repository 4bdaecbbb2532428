// The rows of the steps: what the window, the controller, brisko-clean and the report
// know of each (see step_catalogue.h).
#include "steps/step_rows.h"

#include "core/counted.h"
#include "steps/check_domains.h"
#include "steps/current_rules.h"
#include "steps/duplicates.h"
#include "steps/keyword_filter.h"
#include "steps/removal_report.h"
#include "steps/sorting.h"
#include "steps/suppression.h"
#include "steps/validation.h"

namespace brisko {
namespace {

using C = StepCall;

// The stoppedText of every row here but the sort, counted with the singular and plural nouns
// given.
std::string removedSoFar(int32_t n) {
  return "Stopped: " + counted(n, "address", "addresses") + " removed so far.";
}

// Sets only the fields every word has; callers set option, choices, value and the error texts on
// the result afterwards.
CommandWord word(CommandWord::What what, char shortName, std::string longName,
                 std::string valueName, std::vector<std::string> help) {
  CommandWord w;
  w.what = what;
  w.shortName = shortName;
  w.longName = std::move(longName);
  w.valueName = std::move(valueName);
  w.help = std::move(help);
  return w;
}

// What validation by the current rules says of the addresses it kept whose domain is written in
// compatibility characters: how many, and each with the domain as mail software reads it.
StepNotice compatibleNotice(const AddressList& list, const std::vector<int32_t>& slots) {
  // Not critical, so brisko-clean does not end with status 1 for it.
  StepNotice notice{"Validated", "", false, {}};
  notice.text = counted(static_cast<int64_t>(slots.size()),
                        "address has a domain written in compatibility characters (such as "
                        "full-width letters), which mail software reads in its usual form; it "
                        "was kept.",
                        "addresses have a domain written in compatibility characters (such as "
                        "full-width letters), which mail software reads in its usual form; they "
                        "were kept.");
  for (const int32_t i : slots) {
    const std::string_view address = list.at(i);
    // The domain is what follows the last '@'; without one, rfind's npos plus one is 0 and the
    // whole address is taken. When compatibilityForm gives no form, the line reads "(read as )".
    const auto form = currentRules().compatibilityForm(address.substr(address.rfind('@') + 1));
    notice.details.push_back(std::string(address) + " (read as " + form.value_or("") + ")");
  }
  return notice;
}

// After a classic run: how many of the removed the current standards would keep.
StepNotice validByCurrentNotice(int32_t n) {
  // Called only with n above 0; 1 gets the singular wording, any other count its number.
  StepNotice notice;
  notice.title = "Validated";
  notice.text = n == 1 ? "1 of them is valid by current standards (a plus tag, an international "
                         "address or a newer top-level domain), which would keep it."
                       : std::to_string(n) +
                             " of them are valid by current standards (plus tags, international "
                             "addresses or newer top-level domains), which would keep them.";
  return notice;
}

}  // namespace

// Removals are recorded under in.self with, as detail, the place of the entry that was kept, so
// its reason can name that entry's line.
StepDescription duplicatesRow() {
  StepDescription row;
  row.name = "duplicates";
  row.detailIsPosition = true;  // the entry kept
  // Ignores detail and address: every duplicate removal counts as one kind, and the literal lives
  // as long as the program.
  row.kind = [](uint32_t, std::string_view) { return std::string_view("duplicate"); };
  // The file name is passed empty when the list has no sources, so duplicateReason is given only
  // the line.
  row.reason = [](ReasonContext& context, const Removal& r, std::string_view) {
    const AddressList& list = context.list();
    // Of a list loaded from several files, the line's file too.
    return duplicateReason(context.lineAt(r.detailPlace()),
                           list.sources().empty()
                               ? std::string_view()
                               : std::string_view(list.sourceOf(r.detailPlace()).name));
  };
  row.tabCaption = "&Remove Duplicates";
  row.toolTip = "Remove Duplicate Addresses From List";
  row.pageName = "fraTab0";
  row.textName = "lblStep2";
  row.pageText =
      "Step 1:  This step will remove all duplicate entries from the list so you will have a "
      "list of 100% unique addresses.";
  row.buttonName = "cmdRemoveDupes";
  row.buttonCaption = "Remove Duplicates";
  row.before = {C::DisableButton, C::BusyPointer, C::DisableTabs};
  // No DoneInStatus or DoneInMessage, so the done text is shown at once in the status line.
  row.after = {C::ClearProgress, C::EnableTabs, C::NormalPointer, C::EnableSave, C::DoneInStatus};
  row.doneText = [](int32_t n) {
    return "Found and removed " + std::to_string(n) + " duplicates.";
  };
  row.stoppedText = removedSoFar;
  // Enabled second on a load, after validation.
  row.enableOrder = 1;
  row.words = {word(CommandWord::Step, 'd', "dedupe", "",
                    {"remove duplicates (letter case ignored); first kept"})};
  row.run = [](StepInput& in) { return RemoveDuplicates(in.list, in.progress, in.self); };
  return row;
}

StepDescription keywordsRow() {
  StepDescription row;
  row.name = "keywords";
  // One kind for all keyword removals, whichever keyword matched.
  row.kind = [](uint32_t, std::string_view) { return std::string_view("holds a keyword"); };
  row.reason = [](ReasonContext& context, const Removal& r, std::string_view address) {
    // The record's detail is the kept keyword list's index; the context gives the first keyword of
    // that list found in the address.
    return "holds the keyword \"" + context.keywordFoundIn(r.detail(), address) + "\"";
  };
  row.tabCaption = "&Filter Bad Words";
  row.toolTip = "Remove addresses with unwanted keywords";
  row.pageName = "fraTab1";
  row.textName = "Label2";
  row.pageText =
      "Step 2:  This can eliminate any addresses that made it thru the validation filter but "
      "are false addresses entered or ones that contain undesired strings such as swear words "
      "or certain domains.  Examples: \"johnsmith\", \"@unwanteddomain.net\", \"darn\", "
      "\".info\"  (do not type the quotation marks when adding).";
  row.keywordList = true;
  // One check box, whose choice is kept under the row's rememberedAs ("filter/case") as "ignore"
  // when checked.
  row.options = {
      StepOption{.kind = StepOption::CheckBox,
                 .objectName = "chkFilterIgnoreCase",
                 .caption = "Ignore letter case",
                 .toolTip = "Remove addresses holding a keyword in capitals or small letters alike",
                 .rememberedValue = "ignore"}};
  row.rememberedAs = "filter/case";
  row.buttonName = "cmdFilter";
  row.buttonCaption = "Filter Bad Addresses";
  row.before = {C::BusyPointer, C::DisableTabs, C::DisableButton};
  // ClearProgressToDone leaves the done text in the status line, so no DoneInStatus follows.
  row.after = {C::ClearProgressToDone, C::NormalPointer, C::EnableTabs, C::EnableSave};
  row.doneText = [](int32_t n) { return "Filtered " + std::to_string(n) + " addresses."; };
  row.stoppedText = removedSoFar;
  row.needsKeywords = true;
  row.missingTitle = "Missing Data";
  row.missingText = "You cannot perform this step until you add some words into the filter.";
  row.enableOrder = 2;
  // brisko-clean gathers these three words, when in a row, into one run whose keywords the run
  // reads through in.keywords.
  row.words = {
      word(CommandWord::Keyword, 'k', "keyword", "WORD",
           {"remove addresses holding WORD (letter case counts);",
            "WORD holds letters, digits and @ - _ . only"}),
      word(CommandWord::KeywordFile, 0, "keywords", "FILE",
           {"the same for each line of FILE (blank lines skipped)"}),
      word(CommandWord::StoredKeywords, 0, "stored-keywords", "",
           {"the same for the keyword list the window keeps",
            "(keyword options with no other step between them", "make one filter step)"}),
  };
  CommandWord ignoreCase = word(CommandWord::Modifier, 0, "ignore-case", "",
                                {"keyword filters ignore letter case (A-Z as a-z)"});
  // Option 0 is chkFilterIgnoreCase, checked in every keyword run on the line.
  ignoreCase.option = 0;
  ignoreCase.needsRunText =
      "--ignore-case needs a keyword option: -k, --keywords or --stored-keywords.";
  row.words.push_back(ignoreCase);
  row.run = [](StepInput& in) {
    // Dereferences in.keywords, so it relies on needsKeywords keeping a run without keywords from
    // starting.
    return FilterList(in.list, *in.keywords, in.progress, in.checked("chkFilterIgnoreCase"),
                      in.self);
  };
  return row;
}

StepDescription validationRow() {
  StepDescription row;
  row.name = "validation";
  // Removals by the current rules get an empty kind, so the summary makes their kind from the
  // reason; classic ones get a kind from the address alone.
  row.kind = [](uint32_t detail, std::string_view address) {
    return detail == kCurrentRulesDetail ? std::string_view() : invalidAddressKind(address);
  };
  row.reason = [](ReasonContext&, const Removal& r, std::string_view address) {
    // Both reasons are made from the address again, not from anything stored with the removal.
    if (r.detail() == kCurrentRulesDetail) return currentRules().reason(address);
    std::string reason = invalidAddressReason(address);
    // The reasons cover every shape the pattern rejects; this is only a safety net.
    if (reason.empty()) reason = "not an address of the accepted shape";
    return reason;
  };
  row.tabCaption = "&Validate Format";
  row.toolTip = "Validate E-Mail Address Format";
  row.pageName = "fraTab2";
  row.textName = "lblStep1";
  row.pageText =
      "Step 3:  This step will ensure all email addresses in the list are in a valid email "
      "format and remove those that aren't.";
  // One option-button group: classic checked at first, and the checked one's rememberedValue kept
  // under "validate/rules".
  row.options = {
      StepOption{.kind = StepOption::OptionButton,
                 .objectName = "optRulesClassic",
                 .caption = "&Classic rules",
                 .checkedAtFirst = true,
                 .toolTip = "The fixed address pattern and list of top-level domains",
                 .rememberedValue = "classic"},
      StepOption{
          .kind = StepOption::OptionButton,
          .objectName = "optRulesCurrent",
          .caption = "C&urrent standards (every top-level domain, international addresses)",
          .toolTip = "Plus tags, every top-level domain that exists, international addresses",
          .rememberedValue = "current"}};
  row.noteName = "lblRulesNote";
  row.noteText =
      "Classic rules also remove addresses that work today: plus tags (ann+news@), international "
      "addresses and top-level domains newer than their list (.me, .app). Current standards keep "
      "those and remove what no mail service takes.";
  row.rememberedAs = "validate/rules";
  row.buttonName = "cmdValidate";
  row.buttonCaption = "Validate";
  row.before = {C::DisableButton, C::BusyPointer, C::DisableTabs};
  // The done text goes to a message box titled doneTitle, before Save is enabled.
  row.after = {C::ClearProgress, C::EnableTabs, C::NormalPointer, C::DoneInMessage, C::EnableSave};
  row.doneTitle = "Validated";
  row.doneText = [](int32_t n) { return "Removed " + std::to_string(n) + " bad addresses."; };
  row.stoppedText = removedSoFar;
  // Enabled first on a load.
  row.enableOrder = 0;
  // Option 1 is optRulesCurrent: "current", the second choice, checks it, and "classic" does not.
  // With optionalValue, a bare --validate takes classic, and a value only comes as
  // --validate=current.
  CommandWord validate =
      word(CommandWord::Choice, 'V', "validate", "RULES",
           {"remove badly formed addresses by RULES: classic",
            "(the default; the window's classic rules) or current",
            "(plus tags, every top-level domain that exists,", "international addresses)"});
  validate.optionalValue = true;
  validate.option = 1;
  validate.choices = {"classic", "current"};
  row.words = {validate};
  row.run = [](StepInput& in) {
    // Classic rules: ValidateList is handed the current rules and a counter, and a notice is added
    // only when the current standards would have kept some removed addresses.
    if (!in.checked("optRulesCurrent")) {
      // What the classic rules removed that works today is counted and said.
      int32_t validByCurrent = 0;
      const int32_t removed =
          ValidateList(in.list, in.matcher, in.progress, &currentRules(), &validByCurrent, in.self);
      if (validByCurrent > 0) in.notices.push_back(validByCurrentNotice(validByCurrent));
      return removed;
    }
    std::vector<int32_t> compatible;
    // Current standards: ValidateCurrent fills compatible with the slots of kept addresses whose
    // domain is written in compatibility characters, and a notice lists them when there are any.
    const int32_t removed =
        ValidateCurrent(in.list, currentRules(), in.progress, &compatible, in.self);
    if (!compatible.empty()) in.notices.push_back(compatibleNotice(in.list, compatible));
    return removed;
  };
  return row;
}

// The bubble sort is the one for lists "< 1000 items".
StepDescription sortRow() {
  // Has no kind, reason or suggestion functions, and its run returns 0, which the done text
  // ignores.
  StepDescription row;
  row.name = "sort";
  row.tabCaption = "&Sort List";
  row.toolTip = "Sort The List";
  row.pageName = "fraTab3";
  row.textName = "lblSort";
  row.pageText =
      "This optional step will sort your list in the event that you want to have it in "
      "alphabetical order, or reverse alphabetical order.";
  // optShort chooses the bubble sort and optLong, checked at first, the quick sort; no option has
  // a remembered value, so the choice is not kept.
  row.options = {
      StepOption{.kind = StepOption::OptionButton,
                 .objectName = "optShort",
                 .caption = "List is < 1000 Items, or partially sorted."},
      StepOption{.kind = StepOption::OptionButton,
                 .objectName = "optLong",
                 .caption = "List is >= 1000 items and is unsoretd.",
                 .checkedAtFirst = true},
      StepOption{.kind = StepOption::CheckBox,
                 .objectName = "chkDescending",
                 .caption = "Reverse alphabetical order"},
  };
  row.buttonName = "cmdSort";
  row.buttonCaption = "Sort List";
  row.before = {C::BusyPointer, C::DisableTabs, C::DisableButton};
  // FlushProgress shows the last report the bubble sort made; EnableSave is not in the list.
  row.after = {C::FlushProgress, C::EnableTabs, C::NormalPointer, C::DoneInMessage};
  row.doneTitle = "Sort";
  row.doneText = [](int32_t) { return std::string("Finished Sorting List."); };
  row.stoppedText = [](int32_t) { return std::string("Stopped: the list is partly sorted."); };
  // The window disables this button itself.
  row.disabledAtStart = false;
  row.enableOrder = 3;
  CommandWord sort =
      word(CommandWord::Choice, 's', "sort", "asc|desc", {"sort the list by byte order"});
  // Option 2 is chkDescending: "desc" checks it, "asc" does not.
  sort.option = 2;
  sort.choices = {"asc", "desc"};
  CommandWord bubble = word(CommandWord::Modifier, 0, "bubble", "",
                            {"sort with the bubble sort (same order, slower)"});
  // Option 0 is optShort, the bubble sort's option button.
  bubble.option = 0;
  bubble.needsRunText = "--bubble needs a sort: -s asc or -s desc.";
  row.words = {sort, bubble};
  row.run = [](StepInput& in) {
    const bool bubble = in.checked("optShort");
    const bool descending = in.checked("chkDescending");
    if (bubble) {
      // Only the bubble sort is given the progress display; both sort up to list.upper().
      BubbleSortList(in.list, in.list.upper(), descending, in.progress);
    } else {
      QuickSortList(in.list, in.list.upper(), descending);
    }
    return int32_t{0};
  };
  return row;
}

StepDescription domainsRow() {
  StepDescription row;
  row.name = "domains";
  // The kind is made from the detail alone, whatever the address.
  row.kind = [](uint32_t detail, std::string_view) { return domainRemovalKind(detail); };
  row.suggestion = [](const AddressList& list, uint32_t detail) {
    // The detail's low four bits hold the finding; for a typo, the bits from 8 up index a text
    // recorded in the list, the well-known domain. A detail of (5 << 8) with the Typo finding
    // suggests recordedText(5).
    return static_cast<DomainFinding>(detail & 0xF) == DomainFinding::Typo
               ? list.recordedText(detail >> 8)
               : std::string();
  };
  row.reason = [](ReasonContext& context, const Removal& r, std::string_view address) {
    return domainRemovalReason(context.list(), r.detail(), address);
  };
  row.tabCaption = "Check &Domains";
  row.toolTip = "Remove addresses whose domain cannot receive mail";
  row.pageName = "fraTab4";
  row.textName = "lblStep5";
  row.pageText =
      "Step 5:  This optional step asks your DNS server whether each domain can receive mail, "
      "and can also remove throwaway, role and mistyped addresses. Only domain names are sent; "
      "no mail is sent.";
  // Every domain option is a check box checked at first and remembered on its own settings key as
  // "yes" or "no".
  const auto check = [](std::string name, std::string caption, std::string key) {
    return StepOption{.kind = StepOption::CheckBox,
                      .objectName = std::move(name),
                      .caption = std::move(caption),
                      .checkedAtFirst = true,
                      .rememberedAs = std::move(key)};
  };
  // In the order of DomainCheck.
  row.options = {
      check("chkNoMail", "Domains that cannot receive mail (asks your DNS server)", "domains/mail"),
      check("chkThrowaway", "Throwaway-address domains", "domains/throwaway"),
      check("chkRoles", "Role addresses such as info@ and sales@", "domains/roles"),
      check("chkTypos", "Likely typos of well-known mail domains that cannot receive mail",
            "domains/typos"),
  };
  row.buttonName = "cmdCheckDomains";
  row.buttonCaption = "Check Domains";
  row.before = {C::DisableButton, C::BusyPointer, C::DisableTabs};
  row.after = {C::ClearProgress, C::EnableTabs, C::NormalPointer, C::EnableSave, C::DoneInStatus};
  // Named after the step: brisko-clean prints every step's text one after another.
  row.doneText = [](int32_t n) {
    return "Check Domains removed " + counted(n, "address", "addresses") + ".";
  };
  row.stoppedText = removedSoFar;
  row.enableOrder = 4;
  // Its choices name the row's options in order; the named ones are checked and the others not,
  // and without a value all four are. The value comes only as --check-domains=WHAT.
  CommandWord checks =
      word(CommandWord::Checks, 0, "check-domains", "WHAT",
           {"remove addresses by their domain; WHAT is a comma", "list of mail (no MX, A or AAAA",
            "record: asks the DNS servers), throwaway, roles,",
            "typos (when their domain cannot receive mail", "either) (the default: all)"});
  checks.optionalValue = true;
  checks.choices = {"mail", "throwaway", "roles", "typos"};
  // DNS servers of the user's choosing ("ADDR[:PORT][,...]"); empty for the resolver
  // configuration's. Kept in the settings file alone: the page shows no box for them.
  row.values = {StepValue{.kind = StepValue::Text,
                          .name = "servers",
                          .settingsKey = "domains/servers",
                          .check = [](std::string_view v) { return dnsServersError(v); }}};
  // Sets "servers" in every domain run on the line: once only (twiceText when repeated), never
  // empty (emptyText), and only when --check-domains is given (needsRunText).
  CommandWord servers = word(CommandWord::Value, 0, "dns-server", "ADDR[:PORT][,...]",
                             {"ask these DNS servers (default: those of the resolver",
                              "configuration, /etc/resolv.conf)"});
  servers.value = "servers";
  servers.needsRunText = "--dns-server needs --check-domains: no other step asks DNS servers.";
  servers.twiceText = "The DNS servers are given twice.";
  servers.emptyText = "The DNS server address is empty.";
  row.words = {checks, servers};
  row.run = [](StepInput& in) {
    DnsSettings dns;
    // text() gives empty when no servers are set, which selects the resolver configuration's.
    dns.servers = in.text("servers");
    // Gets the whole input, not only the list, with self for recording its removals.
    return CheckDomains(in, in.self, dns);
  };
  return row;
}

StepDescription suppressionRow() {
  StepDescription row;
  row.name = "suppression";
  // Kind and reason are both made from the record's detail.
  row.kind = [](uint32_t detail, std::string_view) { return suppressionKind(detail); };
  row.reason = [](ReasonContext& context, const Removal& r, std::string_view) {
    return suppressionReason(context.list(), r.detail());
  };
  row.tabCaption = "Su&ppress";
  row.toolTip = "Remove the addresses your suppression lists name";
  row.pageName = "fraTab5";
  row.textName = "lblStep6";
  row.pageText =
      "Step 6:  This step removes every address your suppression lists name: people who "
      "unsubscribed, complained or bounced. A list holds addresses, domains (@example.com) or "
      "MD5 or SHA-256 hashes of addresses, one a line or in a table's e-mail column.";
  // A list of files, kept one name a line under "suppress/files" and shown as a list with Add and
  // Remove buttons.
  row.values = {StepValue{
      .kind = StepValue::Files,
      .name = "files",
      .objectName = "lstSuppress",
      .captionName = "lblSuppress",
      .caption = "Suppression l&ists:",
      .toolTip = "Files of addresses, domains or hashes that must never be mailed",
      .browseName = "cmdAddSuppress",
      .removeName = "cmdRmvSuppress",
      .settingsKey = "suppress/files",
      .check = [](std::string_view v) {
        // Refuses "-", standard input, as a suppression list; any other name passes this check.
        return v == "-" ? std::string("A suppression list cannot come from standard input (the "
                                      "list may): name a file.")
                        : std::string();
      }}};
  row.buttonName = "cmdSuppress";
  row.buttonCaption = "Remove Suppressed";
  row.before = {C::DisableButton, C::BusyPointer, C::DisableTabs};
  row.after = {C::ClearProgress, C::EnableTabs, C::NormalPointer, C::EnableSave, C::DoneInStatus};
  row.doneText = [](int32_t n) {
    return "Removed " + counted(n, "suppressed address", "suppressed addresses") + ".";
  };
  row.stoppedText = removedSoFar;
  row.enableOrder = 5;
  // Each word adds one name to the run just before when it is a suppression run, so words in a row
  // make one step; no twiceText, as a list takes a name each time given.
  CommandWord suppress =
      word(CommandWord::AddFile, 0, "suppress", "FILE",
           {"remove the addresses FILE names: addresses, domains", "(@example.com) and MD5 or SHA-256 hashes of",
            "addresses, one a line or in a table's e-mail column", "(may repeat: files in a row make one step)"});
  suppress.value = "files";
  suppress.emptyText = "The suppression file name is empty.";
  row.words = {suppress};
  // files() gives an empty list when none are set, so the run gets a valid reference either way.
  row.run = [](StepInput& in) { return RemoveSuppressed(in, in.files("files")); };
  return row;
}

}  // namespace brisko
