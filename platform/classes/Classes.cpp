/*
 * Keeps the ownership tree of components, the name-to-field binding of an owner's published table,
 * two-way free notifications, string lists with change events, and the application's exception
 * handler and startup procedures. An owned component enters its owner's list when constructed;
 * renaming it binds the owner's published field of that name to it. Destruction runs top down: the
 * whole subtree is marked destroying, partners are told, then children are deleted from the back,
 * each unlinking itself from its owner.
 */
#include "classes/Classes.h"

#include "classes/Streaming.h"
#include "classes/SysUtils.h"

#include <algorithm>

// ---- TPublished ------------------------------------------------------------
bool TPublished::SetField(const QString& name, TComponent* c) const {
    auto it = fields_.constFind(name.toLower());
    // A name with no field is accepted, so components need no matching field.
    if (it == fields_.constEnd()) return true;
    // The setter's false means the field's type does not fit; SetName turns that into an error.
    return (*it)(c);
}

const std::any* TPublished::FindMethod(const QString& name) const {
    auto it = methods_.constFind(name.toLower());
    return it == methods_.constEnd() ? nullptr : &*it;
}

// ---- TComponent ------------------------------------------------------------
TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Marks every owned component before any of them is deleted, so their handlers can see the
    // owner is going.
    SetDestroying();
    // Tell those that asked, before anything of this one goes.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        auto& theirs = other->freeNotifies_;
        // Dropping this from the partner's list first keeps the partner from notifying back, and
        // keeps it from holding a dangling pointer.
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        other->Notification(this, TOperation::opRemove);
    }
    RemoveFixupReferences(this);
    // Children go before leaving the owner, while this object's published table is still valid for
    // their RemoveComponent.
    DestroyComponents();
    if (owner_) owner_->RemoveComponent(this);
}

void TComponent::SetDestroying() {
    destroying_ = true;
    for (TComponent* c : components_) c->SetDestroying();
}

void TComponent::SetName(const QString& name) {
    if (name == name_) return;
    if (owner_ && !name.isEmpty()) {
        TComponent* same = owner_->FindComponent(name);
        // FindComponent ignores case, so "Edit1" and "EDIT1" clash; renaming to one's own name in
        // another case passes.
        if (same && same != this)
            throw EComponentError(FormatS(QStringLiteral("A component named %s already exists"), {name}));
    }
    // Unbinds the old name's field before the new one is bound.
    if (owner_ && owner_->Published() && !name_.isEmpty()) owner_->Published()->SetField(name_, nullptr);
    name_ = name;
    if (owner_ && owner_->Published() && !name_.isEmpty() && !owner_->Published()->SetField(name_, this))
        throw EReadError(FormatS(QStringLiteral("Field %s of %s does not fit class %s"),
                                 {name_, owner_->ClassName(), ClassName()}));
}

TComponent* TComponent::FindComponent(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    for (TComponent* c : components_)
        if (c->name_.compare(name, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        // The destructor removes it from this list.
        delete last;
    }
}

void TComponent::InsertComponent(TComponent* c) {
    c->owner_ = this;
    components_.push_back(c);
}

void TComponent::RemoveComponent(TComponent* c) {
    if (Published() && !c->name_.isEmpty()) Published()->SetField(c->name_, nullptr);
    components_.erase(std::remove(components_.begin(), components_.end(), c), components_.end());
    c->owner_ = nullptr;
}

void TComponent::Loaded() { loading_ = false; }

void TComponent::ReadProperty(TReader&, const QString& name, const QJsonValue&) {
    // Any property a subclass does not handle makes reading the layout fail.
    throw EReadError(FormatS(QStringLiteral("Error reading %s.%s: Property %s does not exist"), {name_, name, name}));
}

void TComponent::ReadEvent(TReader&, const QString& event, const QString&) {
    throw EReadError(FormatS(QStringLiteral("Error reading %s.%s: Property %s does not exist"), {name_, event, event}));
}

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::FreeNotification(TComponent* other) {
    if (!other || other == this) return;
    // Links both ways and only once; null and self are ignored.
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end()) {
        freeNotifies_.push_back(other);
        other->freeNotifies_.push_back(this);
    }
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    if (!other) return;
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), other), freeNotifies_.end());
    other->freeNotifies_.erase(std::remove(other->freeNotifies_.begin(), other->freeNotifies_.end(), this),
                               other->freeNotifies_.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

// ---- TStrings ----------------------------------------------------------------
const QString& TStrings::Strings(int index) const {
    // Valid indices are 0 to Count()-1.
    if (index < 0 || index >= Count())
        throw EStringListError(FormatS(QStringLiteral("List index out of bounds (%s)"), {QString::number(index)}));
    return lines_.at(index);
}

void TStrings::Changing() {
    if (OnChanging) OnChanging();
}
void TStrings::Changed() {
    if (OnChange) OnChange();
}

int TStrings::Add(const QString& line) {
    Changing();
    lines_.append(line);
    Changed();
    return Count() - 1;
}

void TStrings::Insert(int index, const QString& line) {
    // Count() itself is allowed and appends.
    if (index < 0 || index > Count())
        throw EStringListError(FormatS(QStringLiteral("List index out of bounds (%s)"), {QString::number(index)}));
    Changing();
    lines_.insert(index, line);
    Changed();
}

void TStrings::Delete(int index) {
    // Checks the index first, so a bad index throws before OnChanging fires.
    Strings(index);
    Changing();
    lines_.removeAt(index);
    Changed();
}

void TStrings::Clear() {
    // An empty list fires no change events.
    if (lines_.isEmpty()) return;
    Changing();
    lines_.clear();
    Changed();
}

QString TStrings::Text() const {
    QString out;
    for (const QString& l : lines_) {
        out += l;
        // Every line, the last included, ends in CRLF: ["a","b"] gives "a\r\nb\r\n", and an empty
        // list gives "".
        out += QLatin1String("\r\n");
    }
    return out;
}

void TStrings::SetText(const QString& text) {
    Changing();
    lines_.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines_.append(text.mid(start, i - start));
            // CR, LF and CRLF each end one line: "a\r\nb" gives ["a","b"], "a\n\nb" gives
            // ["a","","b"], "\r\r\n" gives ["",""].
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
            start = i + 1;
        }
    }
    // Text after the last break becomes a line; a trailing break adds no empty line.
    if (start < text.size()) lines_.append(text.mid(start));
    Changed();
}

// ---- The application's failure handling -----------------------------------
namespace {
TExceptionHandler& handlerSlot() {
    // Function-local statics are built on first use, so registrations made during other files'
    // static initialisation find them ready.
    static TExceptionHandler h;
    return h;
}
std::vector<void (*)()>& initProcs() {
    static std::vector<void (*)()> procs;
    return procs;
}
}  // namespace

void SetApplicationHandleException(TExceptionHandler handler) { handlerSlot() = std::move(handler); }

void ApplicationHandleException(TObject* Sender) {
    // With no handler set, the exception being handled is rethrown; this must therefore be called
    // only from inside a catch block.
    if (!handlerSlot()) throw;
    handlerSlot()(Sender);
}

void AddInitProc(void (*proc)()) { initProcs().push_back(proc); }

void RunInitProcs() {
    // Procedures run in the order added; one added twice runs twice.
    for (auto proc : initProcs()) proc();
}
