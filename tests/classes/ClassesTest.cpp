/*
 * Tests the component framework: ownership and destruction order, name lookup that ignores case,
 * free notification, string list change events and CRLF text, and QuotedStr and IntToStr. It also
 * tests building data modules from the layouts under TEST_LAYOUTS, including references that wait
 * for another module and layouts that make the build fail. TProbe writes its destruction and
 * Loaded order into shared lists, which LayoutTest empties before each test.
 */
#include "classes/Classes.h"
#include "classes/DataModule.h"
#include "classes/Streaming.h"
#include "classes/SysUtils.h"

#include <QJsonValue>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Filled by ~TProbe in destruction order.
std::vector<std::string> destroyed;

class TProbe : public TComponent {
    TIRMOVAN_CLASS(TProbe)
public:
    using TComponent::TComponent;
    ~TProbe() override { destroyed.push_back(Name().toStdString()); }
    // Handles Count and Peer and passes any other property to the base class. The Peer callback
    // may run after this property is read, so it also records whether the target was still reading
    // when it was bound.
    void ReadProperty(TReader& reader, const QString& name, const QJsonValue& value) override {
        if (name == QLatin1String("Count")) Count = ReadInt(reader, this, name, value);
        else if (name == QLatin1String("Peer"))
            reader.ReadReference(this, value, [this](TComponent* c) { Peer = c; PeerSetWhileReading = c && c->Reading(); });
        else TComponent::ReadProperty(reader, name, value);
    }
    void ReadEvent(TReader& reader, const QString& event, const QString& handler) override {
        // Binds OnPoke to the published method named by handler; TProbeModule publishes FirstPoke
        // for this.
        if (event == QLatin1String("OnPoke")) OnPoke = reader.Method<TNotifyEvent>(handler);
        else TComponent::ReadEvent(reader, event, handler);
    }
    // Keeps the parent the reader passes, so tests can check the nesting given by the layout.
    void SetParentComponent(TComponent* parent) override { ParentComp = parent; }
    void Loaded() override {
        // The base Loaded runs before the name is recorded.
        TComponent::Loaded();
        loadOrder().push_back(Name().toStdString());
    }
    static std::vector<std::string>& loadOrder() {
        // A function-local static shared by every probe; only LayoutTest::SetUp empties it.
        static std::vector<std::string> order;
        return order;
    }
    int Count = 0;
    TComponent* Peer = nullptr;
    TComponent* ParentComp = nullptr;
    bool PeerSetWhileReading = false;
    TNotifyEvent OnPoke;
};

class TProbeModule : public TDataModule {
    TIRMOVAN_CLASS(TProbeModule)
public:
    // Publishing First lets Build fill that field from the layout. FirstPoke is the handler a
    // layout can bind, and each call adds one to Pokes.
    explicit TProbeModule(TComponent* owner) : TDataModule(owner) {
        published_.Field(QStringLiteral("First"), First);
        published_.Method(QStringLiteral("FirstPoke"), TNotifyEvent([this](TObject*) { ++Pokes; }));
    }
    const TPublished* Published() const override { return &published_; }
    TProbe* First = nullptr;
    int Pokes = 0;

private:
    TPublished published_;
};

// A module class whose layout is missing.
class TNoLayout : public TDataModule {
    TIRMOVAN_CLASS(TNoLayout)
public:
    using TDataModule::TDataModule;
};

// Each reads the layout named after it.
class TBadClass : public TDataModule {
    TIRMOVAN_CLASS(TBadClass)
public:
    using TDataModule::TDataModule;
};
class TBadProperty : public TDataModule {
    TIRMOVAN_CLASS(TBadProperty)
public:
    using TDataModule::TDataModule;
};

// A module whose layout puts a component of another class in its field.
class TOther : public TComponent {
    TIRMOVAN_CLASS(TOther)
public:
    using TComponent::TComponent;
};
class TMisfit : public TDataModule {
    TIRMOVAN_CLASS(TMisfit)
public:
    explicit TMisfit(TComponent* owner) : TDataModule(owner) { published_.Field(QStringLiteral("First"), First); }
    const TPublished* Published() const override { return &published_; }
    TProbe* First = nullptr;

private:
    TPublished published_;
};

// A namespace-scope object, so TProbe and TOther are registered before any test runs and the
// reader can create them by class name.
struct Registered {
    Registered() {
        RegisterClass<TProbe>();
        RegisterClass<TOther>();
    }
} registered;

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every LayoutTest reads from the test layout folder and starts with empty order and
        // destruction lists.
        SetLayoutRoot(QStringLiteral(TEST_LAYOUTS));
        TProbe::loadOrder().clear();
        destroyed.clear();
    }
};
}  // namespace

TEST(Component, OwnerDestroysOwnedLastCreatedFirst) {
    // This is a plain TEST, so it empties the list itself instead of relying on LayoutTest::SetUp.
    destroyed.clear();
    {
        TComponent root(nullptr);
        for (const char* n : {"a", "b", "c"}) (new TProbe(&root))->SetName(QString::fromLatin1(n));
        EXPECT_EQ(root.ComponentCount(), 3);
    }
    // Leaving the scope destroys root, which frees its owned probes in reverse order of creation.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(Component, FindsByNameWithoutRegardToCaseAndRefusesDuplicates) {
    TComponent root(nullptr);
    auto* p = new TProbe(&root);
    p->SetName(QStringLiteral("ADOQuery1"));
    EXPECT_EQ(root.FindComponent(QStringLiteral("adoquery1")), p);
    EXPECT_EQ(root.FindComponent(QStringLiteral("ADOQuery2")), nullptr);
    auto* q = new TProbe(&root);
    // A name that differs only in case counts as a duplicate.
    EXPECT_THROW(q->SetName(QStringLiteral("ADOQUERY1")), EComponentError);
}

TEST(Component, FreeNotificationTellsTheOtherSide) {
    struct Watcher : TComponent {
        using TComponent::TComponent;
        TComponent* gone = nullptr;
        void Notification(TComponent* c, TOperation op) override {
            if (op == TOperation::opRemove) gone = c;
        }
    } watcher(nullptr);
    auto* p = new TProbe(nullptr);
    watcher.FreeNotification(p);
    delete p;
    // p is only compared as a pointer here; deleting it sent opRemove to watcher.
    EXPECT_EQ(watcher.gone, p);
}

TEST(Strings, ChangesAnnouncedAndTextEndsEachLineWithCrLf) {
    TStringList list;
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    list.Clear();
    // OnChange fires only for a real change: each Add fires once, and Clear fires only when
    // something was there.
    EXPECT_EQ(changes, 0) << "clearing an empty list is no change";
    list.Add(QStringLiteral("SELECT *"));
    list.Add(QStringLiteral(" FROM Table1;"));
    // CRLF follows every line, including the last.
    EXPECT_EQ(list.Text(), QStringLiteral("SELECT *\r\n FROM Table1;\r\n"));
    EXPECT_EQ(changes, 2);
    list.Clear();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(list.Text(), QString());
    // SetText splits on CRLF, LF and CR alike, giving four lines; index 4 is one past the end and
    // throws.
    list.SetText(QStringLiteral("a\r\nb\nc\rd"));
    EXPECT_EQ(list.Lines(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_THROW(list.Strings(4), EStringListError);
}

TEST(SysUtils, QuotedStrDoublesQuotesOnly) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("abc"), QStringLiteral("'abc'")},
        {QStringLiteral("it's"), QStringLiteral("'it''s'")},
        {QStringLiteral("''"), QStringLiteral("''''''")},
        {QStringLiteral("50%_"), QStringLiteral("'50%_'")},
        {QString(), QStringLiteral("''")},
        {QStringLiteral("سلام'"), QStringLiteral("'سلام'''")},
    };
    // Each single quote is doubled and the result is wrapped in single quotes; "it's" becomes
    // "'it''s'" and an empty string becomes "''". The % and _ characters are left as they are.
    for (const auto& [in, out] : cases) EXPECT_EQ(QuotedStr(in), out) << in.toStdString();
}

TEST(SysUtils, IntToStrHasNoSeparators) {
    EXPECT_EQ(IntToStr(0), QStringLiteral("0"));
    EXPECT_EQ(IntToStr(1234567), QStringLiteral("1234567"));
    EXPECT_EQ(IntToStr(-12), QStringLiteral("-12"));
}

// Build names the module Probes and reads First with Count 3. Inner gets First as its parent, and
// its Peer is bound to Last even though Last is read after Inner.
TEST_F(LayoutTest, BuildsComponentsBindsEventsAndCallsLoadedInReadOrder) {
    TComponent app(nullptr);
    auto* m = new TProbeModule(&app);
    m->Build();
    EXPECT_EQ(m->Name(), QStringLiteral("Probes"));
    ASSERT_NE(m->First, nullptr);
    EXPECT_EQ(m->First->Count, 3);
    auto* inner = static_cast<TProbe*>(m->FindComponent(QStringLiteral("Inner")));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->ParentComp, m->First);
    EXPECT_EQ(inner->Peer, m->FindComponent(QStringLiteral("Last")));
    // A component ends its reading after the components inside it.
    EXPECT_EQ(TProbe::loadOrder(), (std::vector<std::string>{"Inner", "First", "Last"}));
    // The handler bound from the layout runs the module's published FirstPoke.
    ASSERT_TRUE(m->First->OnPoke);
    m->First->OnPoke(m->First);
    EXPECT_EQ(m->Pokes, 1);
    // The global lookup ignores case, and deleting the module removes it from that lookup.
    EXPECT_EQ(FindGlobalComponent(QStringLiteral("PROBES")), m);
    delete m;
    EXPECT_EQ(FindGlobalComponent(QStringLiteral("Probes")), nullptr);
}

TEST_F(LayoutTest, MissingLayoutFailsWithResNotFound) {
    TComponent app(nullptr);
    TNoLayout m(&app);
    try {
        m.Build();
        FAIL() << "no failure";
    } catch (const EResNotFound& e) {
        // The missing resource is named by the class name in upper case.
        EXPECT_EQ(e.Message(), QStringLiteral("Resource TNOLAYOUT not found"));
    }
}

TEST_F(LayoutTest, CrossModuleReferenceWaitsUntilThatModuleIsRead) {
    TComponent app(nullptr);
    TComponent holder(nullptr);
    TComponent* resolved = nullptr;
    bool resolvedWhileLoading = false;
    TReader reader(&holder);
    // The reference names a module that does not exist yet, in mixed case.
    reader.ReadReference(&holder, QJsonValue(QStringLiteral("probes.LAST")), [&](TComponent* c) {
        resolved = c;
        resolvedWhileLoading = c->Loading();
    });
    // A fixup pass before the module exists binds nothing and leaves the reference pending.
    GlobalFixupReferences();
    EXPECT_EQ(resolved, nullptr);
    EXPECT_EQ(PendingFixupCount(), 1);
    auto* m = new TProbeModule(&app);
    // Building the module binds the waiting reference while Last is still loading, and the pending
    // count drops to zero.
    m->Build();
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(resolved->Name(), QStringLiteral("Last"));
    EXPECT_TRUE(resolvedWhileLoading) << "bound before the module's components complete loading";
    EXPECT_EQ(PendingFixupCount(), 0);
    delete m;
}

TEST_F(LayoutTest, BadLayoutsFailTheBuild) {
    TComponent app(nullptr);
    {
        TBadClass m(&app);
        // The layout names a class the reader cannot find.
        EXPECT_THROW(m.Build(), EClassNotFound);
    }
    {
        TMisfit m(&app);
        EXPECT_THROW(m.Build(), EReadError);
        // The wrongly typed component is refused, so the field keeps its null value.
        EXPECT_EQ(m.First, nullptr);
    }
    {
        TBadProperty m(&app);
        try {
            m.Build();
            FAIL();
        } catch (const EReadError& e) {
            // The error message names the offending property.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Colour"))) << e.what();
        }
    }
}
