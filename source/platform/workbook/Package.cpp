/*
 * Opens a zip source, reads its directory, and checks each entry against the limits and for
 * clashing names before anything is inflated. It then indexes the entries that are not folders and
 * reads [Content_Types].xml. Every copy of a Package shares the one Zip, so a part's bytes are
 * inflated from the source only when Part, EntryBytes or PartReader asks for them. The file also
 * holds the XML helpers that the part readers share: matching by local name, a cost bound checked
 * before parsing, and counting elements without a parse. It also resolves relationship targets and
 * tells why a workbook file would not open.
 */
#include "platform/workbook/Package.h"

#include "platform/workbook/Error.h"

#include "platform/workbook/ZipArchive.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <memory>

namespace xl {

namespace {

// Why a part that inflates to `inflated` bytes from `stored` is refused; "" when it is not.
QString PartRefusal(const QString& name, int64_t inflated, int64_t stored, const PackageLimits& limits) {
    // A stored size of 0 counts as 1, so the division never faults. With the default limits, a
    // part that inflates to 20 MB from 100 KB gives 20971520 / 102400 = 204 in integer division,
    // which is at least 200, so it is refused as a bomb. The ratio is tested before the size, so a
    // part that fails both is reported as a bomb.
    if (inflated > limits.ratioFloorBytes && inflated / std::max<int64_t>(stored, 1) >= limits.maxRatio)
        return QStringLiteral("part %1 inflates to more than %2 times its stored size, as no spreadsheet's part "
                              "does (a zip bomb)")
            .arg(name)
            .arg(limits.maxRatio);
    // The message rounds down to whole megabytes: the default of 1 << 30 shows as 1024.
    if (inflated > limits.maxPartBytes)
        return QStringLiteral("part %1 is too large: it inflates to more than %2 MB")
            .arg(name)
            .arg(limits.maxPartBytes >> 20);
    return QString();
}

QString TotalRefusal(int64_t inflated, int64_t fileBytes, const PackageLimits& limits) {
    // `inflated` is the running sum of the declared sizes so far, measured against the whole file
    // rather than against any one part's stored bytes.
    if (inflated > limits.ratioFloorBytes && inflated / std::max<int64_t>(fileBytes, 1) >= limits.maxRatio)
        return QStringLiteral("the package inflates to more than %1 times its size (a zip bomb)").arg(limits.maxRatio);
    if (inflated > limits.maxTotalBytes)
        return QStringLiteral("the package is too large: it inflates to more than %1 MB")
            .arg(limits.maxTotalBytes >> 20);
    return QString();
}

}  // namespace

// Holds the source open for as long as any copy of the package lives, because parts are read from
// it on demand.
struct Package::Zip {
    std::shared_ptr<const ZipSource> source;
    std::vector<StoredEntry> entries;
};

Package Package::FromZip(const QByteArray& zipBytes, const PackageLimits& limits) {
    return FromSource(ZipSource::InMemory(zipBytes), limits);
}

Package Package::FromFile(const QString& path, const PackageLimits& limits) {
    return FromSource(ZipSource::OfFile(path), limits);
}

Package Package::FromSource(std::shared_ptr<const ZipSource> source, const PackageLimits& limits) {
    auto zip = std::make_shared<Zip>();
    zip->source = std::move(source);
    // Reading the directory is capped at maxEntries entries.
    zip->entries = ReadZipDirectory(*zip->source, limits.maxEntries);
    // The sizes the directory declares are the sizes reading holds every part to, so the limits
    // are kept before anything is inflated.
    int64_t declared = 0;
    // Part names are compared without regard to case in a package: two entries of one name
    // are read as either by different programs, so what one shows is not what another does.
    QHash<QString, QString> names;
    for (const StoredEntry& e : zip->entries) {
        // The checks run entry by entry, so the first entry that breaks a limit, alone or as part
        // of the running total, throws, and nothing is indexed.
        if (const QString why = PartRefusal(e.name, e.size, e.storedSize, limits); !why.isEmpty())
            throw Error(why);
        declared += e.size;
        if (const QString total = TotalRefusal(declared, zip->source->Size(), limits); !total.isEmpty())
            throw Error(total);
        const QString key = e.name.toLower();
        // When two names differ only in case, the message names both, for example "xl/a.xml and
        // XL/A.xml". When the names are exactly equal, it names just the one.
        if (auto it = names.constFind(key); it != names.constEnd())
            throw Error(QStringLiteral("it holds two entries named %1%2 (programs differ on which one "
                                       "counts)")
                            .arg(*it, *it == e.name ? QString() : QStringLiteral(" and ") + e.name));
        names.insert(key, e.name);
    }
    Package pkg;
    pkg.entries_.reserve(qsizetype(zip->entries.size()));
    // Folders keep their place in entries_ but get no index entry, so Has, Part and PartSize never
    // find them. The index maps a name to its position in entries_.
    for (const StoredEntry& e : zip->entries) {
        if (!e.isDirectory)
            pkg.index_.insert(e.name, int(pkg.entries_.size()));
        // `source` is later used to index zip->entries directly, so e.index has to equal the
        // entry's position in that vector.
        pkg.entries_.append(ZipEntry{e.name, QByteArray(), e.isDirectory, e.index});
    }
    // zip_ must be set before the content types are read, because Part reads through it.
    pkg.zip_ = std::move(zip);

    const QString ctName = QStringLiteral("[Content_Types].xml");
    if (pkg.Has(ctName)) {
        pugi::xml_document doc;
        LoadXml(doc, pkg.Part(ctName), ctName);
        for (pugi::xml_node n : doc.document_element().children()) {
            if (Is(n, "Default"))
                pkg.defaults_.insert(AttrText(n, "Extension").toLower(), AttrText(n, "ContentType"));
            else if (Is(n, "Override")) {
                QString part = AttrText(n, "PartName");
                // Part names in the index carry no leading "/", so overrides are stored the same
                // way in order to match them.
                if (part.startsWith(QLatin1Char('/')))
                    part.remove(0, 1);
                pkg.overrides_.insert(part, AttrText(n, "ContentType"));
            }
        }
    }
    return pkg;
}

QByteArray Package::Part(const QString& partName) const {
    auto it = index_.constFind(partName);
    // An absent part and an empty one both give an empty array; use Has to tell them apart.
    return it == index_.constEnd() ? QByteArray() : EntryBytes(*it);
}

QByteArray Package::EntryBytes(int index) const {
    return InflateEntry(*zip_->source, zip_->entries[size_t(entries_[index].source)]);
}

EntryReader Package::PartReader(const QString& partName) const {
    auto it = index_.constFind(partName);
    if (it == index_.constEnd())
        return EntryReader();
    return EntryReader(zip_->source, zip_->entries[size_t(entries_[*it].source)]);
}

int64_t Package::PartSize(const QString& partName) const {
    auto it = index_.constFind(partName);
    // This is the directory's declared size; nothing is inflated to get it.
    return it == index_.constEnd() ? 0 : zip_->entries[size_t(entries_[*it].source)].size;
}

// A default-constructed Package has no zip_ and gives an empty array.
QByteArray Package::ZipBytes() const { return zip_ ? zip_->source->All() : QByteArray(); }

const StoredEntry& Package::Stored(int index) const { return zip_->entries[size_t(index)]; }

QString Package::ContentType(const QString& partName) const {
    auto it = overrides_.constFind(partName);
    if (it != overrides_.constEnd())
        return *it;
    // Override names match case-sensitively, while the extension is taken after the last dot
    // anywhere in the name. For "xl/a.b/sheet", the extension looked up is "b/sheet".
    const qsizetype dot = partName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : defaults_.value(partName.mid(dot + 1).toLower());
}

QString Package::RelsPartName(const QString& partName) {
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". A name with no slash, such as
    // "[Content_Types].xml", gives "_rels/[Content_Types].xml.rels".
    const qsizetype slash = partName.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : partName.left(slash + 1);
    return folder + QStringLiteral("_rels/") + partName.mid(slash + 1) + QStringLiteral(".rels");
}

QList<Relationship> Package::Relationships(const QString& partName) const {
    QList<Relationship> out;
    const QString relsName = RelsPartName(partName);
    if (!Has(relsName))
        return out;
    pugi::xml_document doc;
    LoadXml(doc, Part(relsName), relsName);
    for (pugi::xml_node n : doc.document_element().children()) {
        if (!Is(n, "Relationship"))
            continue;
        // The count is checked before each append, so a list never holds more than
        // kMaxRelationships entries.
        if (out.size() >= kMaxRelationships)
            throw Error(QStringLiteral("part %1 has more than %2 relationships")
                            .arg(relsName)
                            .arg(kMaxRelationships));
        Relationship rel;
        rel.id = AttrText(n, "Id");
        rel.type = AttrText(n, "Type");
        // External targets, such as URLs, are kept exactly as written; only internal ones are
        // resolved to part names.
        rel.external = AttrText(n, "TargetMode").compare(QLatin1String("External"),
                                                          Qt::CaseInsensitive) == 0;
        const QString target = AttrText(n, "Target");
        rel.target = rel.external ? target : ResolveTarget(partName, target);
        out.append(rel);
    }
    return out;
}

const char* LocalName(const char* qualified) {
    // Only the first colon splits the name, so "a:b:c" gives "b:c".
    const char* colon = std::strchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

pugi::xml_node Child(const pugi::xml_node& n, const char* local) {
    // Only element nodes are matched; text and comment nodes are skipped.
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && Is(c, local))
            return c;
    return {};
}

pugi::xml_attribute Attr(const pugi::xml_node& n, const char* local, bool prefixed) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        const char* colon = std::strchr(name, ':');
        // With prefixed false, only unprefixed names are matched, so Attr(n, "id") does not find
        // "r:id". With prefixed true, only prefixed names are matched.
        if (prefixed != (colon != nullptr))
            continue;
        if (std::strcmp(colon ? colon + 1 : name, local) == 0)
            return a;
    }
    return {};
}

QString AttrText(const pugi::xml_node& n, const char* local) {
    // Unlike Attr, this looks up the exact name, so a prefixed attribute must be named whole. A
    // missing attribute reads as empty.
    return QString::fromUtf8(n.attribute(local).value());
}

// Per tag: an element node, or the text node beside it; per attribute: its own node.
constexpr int64_t kNodeBytes = 64, kAttributeBytes = 40;
// This keeps size * (1 + kNodeBytes) an upper bound on TreeBytes, since each byte is at most one
// '<' or one '=', which is what lets CheckTreeBytes skip short text.
static_assert(kAttributeBytes <= kNodeBytes);

int64_t TreeBytes(const char* data, size_t size) {
    int64_t tags = 0, attributes = 0;
    const char* end = data + size;
    for (const char* p = data; p < end; ++p) {
        // Every '<' and '=' is counted, including those in text and comments, so the result can
        // only overestimate the tree.
        tags += *p == '<';
        attributes += *p == '=';
    }
    return int64_t(size) + tags * kNodeBytes + attributes * kAttributeBytes;
}

void CheckTreeBytes(const char* data, size_t size, const QString& what) {
    // Text too short to pass the cap even were every byte a tag is not counted: the slices of
    // a large sheet are, every one of them.
    if (int64_t(size) * (1 + kNodeBytes) <= kMaxTreeBytes)
        return;
    // With the 128 MB cap, text of up to 2,064,888 bytes never reaches this scan.
    const int64_t bytes = TreeBytes(data, size);
    if (bytes > kMaxTreeBytes)
        throw Error(QStringLiteral("%1 would take %2 MB of memory to read, more than the %3 MB "
                                   "any part of a workbook may")
                        .arg(what)
                        .arg(bytes >> 20)
                        .arg(kMaxTreeBytes >> 20));
}

int64_t CountElements(const QByteArray& xml, const char* local) {
    const size_t length = std::strlen(local);
    int64_t count = 0;
    const char* p = xml.constData();
    const char* end = p + xml.size();
    // The name runs from just after '<' to the first space, '>', '/' or '<'. Any prefix up to the
    // last colon is dropped, so "<x:row r="1">" counts for "row". End tags stop at once on their
    // '/' and count nothing.
    while ((p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)))) != nullptr) {
        ++p;
        const char* name = p;
        while (p < end && *p != '>' && *p != '/' && *p != ' ' && *p != '\t' && *p != '\r' &&
               *p != '\n' && *p != '<') {
            if (*p == ':')
                name = p + 1;
            ++p;
        }
        if (name < p && size_t(p - name) == length && std::memcmp(name, local, length) == 0 &&
            name[-1] != '/' && name[-1] != '?' && name[-1] != '!')
            ++count;
    }
    return count;
}

void LoadXml(pugi::xml_document& doc, const QByteArray& bytes, const QString& partName,
             unsigned options) {
    CheckTreeBytes(bytes.constData(), size_t(bytes.size()), QStringLiteral("part ") + partName);
    const pugi::xml_parse_result res =
        doc.load_buffer(bytes.constData(), size_t(bytes.size()), options, pugi::encoding_auto);
    if (!res)
        throw Error(QStringLiteral("part %1 is not well-formed XML (%2 at byte %3)")
                        .arg(partName, QString::fromUtf8(res.description()))
                        .arg(res.offset));
    // Well-formed input that holds no element, such as only a declaration or comments, is refused
    // here.
    if (!doc.document_element())
        throw Error(QStringLiteral("part %1 holds no XML element").arg(partName));
}

QString ResolveTarget(const QString& sourcePart, const QString& target) {
    QString path;
    // A target starting with "/" is taken from the package root; any other is relative to the
    // source part's folder.
    if (target.startsWith(QLatin1Char('/'))) {
        path = target.mid(1);
    } else {
        const qsizetype slash = sourcePart.lastIndexOf(QLatin1Char('/'));
        path = (slash < 0 ? QString() : sourcePart.left(slash + 1)) + target;
    }
    QStringList out;
    // A ".." at the root is dropped, so a path never climbs above the package. From "xl/d/x.xml",
    // the target "../../../a" gives "a".
    for (const QString& seg : path.split(QLatin1Char('/'))) {
        if (seg.isEmpty() || seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(seg);
    }
    return out.join(QLatin1Char('/'));
}

namespace {

QString RefusalOf(const std::function<std::shared_ptr<const ZipSource>()>& open) {
    try {
        // The order is: open the source, check that the zip is whole, then run the full FromSource
        // checks with the default limits and discard the package. Only xl::Error becomes a
        // refusal; any other exception propagates.
        const std::shared_ptr<const ZipSource> zip = open();
        if (const QString why = ZipNotWhole(*zip); !why.isEmpty())
            return why;
        (void)Package::FromSource(zip, PackageLimits{});
    } catch (const Error& e) {
        return e.Message();
    }
    return QString();
}

}  // namespace

// The source is opened inside RefusalOf, so a failure to open is also returned as the refusal.
QString WorkbookFileRefusal(const QString& path) {
    return RefusalOf([&path] { return ZipSource::OfFile(path); });
}

// The descriptor is captured by value and opened inside RefusalOf, so a failure to open is
// returned as the refusal.
QString WorkbookFileRefusal(int fd) {
    return RefusalOf([fd] { return ZipSource::OfDescriptor(fd); });
}

}  // namespace xl
