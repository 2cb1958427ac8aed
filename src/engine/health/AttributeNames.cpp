/*
 * Turns raw SMART data into labelled text for display. AttributeLabel looks an ATA attribute up in
 * a fixed table, while KeyFigures builds a short list from either the NVMe block or the ATA
 * attributes and then adds the figures common to both. Values the device did not give are left out
 * rather than shown as zero.
 */
#include "engine/health/AttributeNames.h"

#include <cstdio>
#include <string_view>

#include "engine/health/HealthTexts.h"
#include "engine/health/HealthVerdict.h"
#include "platform/PlatformTexts.h"

namespace engine::health {

namespace {

namespace texts = ::texts::health;
using platform::FormatText;

// One row of the table that AttributeLabel searches by id. The rows that share a text constant
// with KeyFigures keep the same wording in both places.
struct TNamed {
    int id;
    std::string_view label;
};
constexpr TNamed Names[] = {
    {1, "Taux d'erreurs de lecture"},
    {3, "Temps de démarrage du moteur"},
    {4, "Démarrages et arrêts du moteur"},
    {attribute::Reallocated, texts::FigureReallocated},
    {7, "Taux d'erreurs de positionnement"},
    {attribute::PowerOnHours, texts::FigurePowerOnHours},
    {10, "Reprises du démarrage du moteur"},
    {attribute::PowerCycles, texts::FigurePowerCycles},
    {184, "Erreurs de bout en bout"},
    {187, "Erreurs non corrigées signalées"},
    {188, "Commandes expirées"},
    {190, "Température de l'air"},
    {191, "Chocs détectés"},
    {192, "Arrêts d'urgence"},
    {193, "Cycles de chargement des têtes"},
    {attribute::Temperature, texts::FigureTemperature},
    {attribute::ReallocationEvents, texts::FigureReallocationEvents},
    {attribute::Pending, texts::FigurePending},
    {attribute::Uncorrectable, texts::FigureUncorrectable},
    {attribute::CrcErrors, texts::FigureCrcErrors},
    {200, "Taux d'erreurs d'écriture"},
    {241, "Données écrites au total"},
    {242, "Données lues au total"},
};

std::string Number(std::int64_t number) { return std::to_string(number); }

// An absent value adds nothing, which is what lets KeyFigures list its candidates without testing
// each one. An empty `format` shows the bare number; otherwise the number is the format's only
// argument.
void AddIf(std::vector<THealthFigure>& figures, std::string_view label, const std::optional<std::int64_t>& value,
           std::string_view format = {}) {
    if (!value) return;
    figures.push_back({std::string(label), format.empty() ? Number(*value) : FormatText(format, {Number(*value)})});
}

// An attribute missing from the table gives no value, which stays distinct from a raw value of 0.
std::optional<std::int64_t> Raw(const THealthData& data, int id) {
    const TAtaAttribute* found = data.Attribute(id);
    if (found == nullptr) return std::nullopt;
    return found->raw;
}

// An optional int is widened by hand so that an absent value stays absent and AddIf can take a
// single type.
std::optional<std::int64_t> Widened(const std::optional<int>& value) {
    if (!value) return std::nullopt;
    return *value;
}

// Keeps the hexadecimal value beside the words, so bits without a name stay visible. For example,
// 0x05 gives "0x05" followed by the spare and reliability texts in brackets, while 0x40 alone
// gives just "0x40".
std::string CriticalWarningText(int bits) {
    if (bits == 0) return std::string(texts::FigureCriticalWarningNone);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(bits));
    std::string text = hex;
    const std::pair<int, std::string_view> named[] = {
        {0x01, texts::SpareBelowThreshold}, {0x02, texts::TemperatureWarning}, {0x04, texts::ReliabilityDegraded},
        {0x08, texts::ReadOnlyMedium},      {0x10, texts::VolatileBackupFailed}};
    std::string words;
    for (const auto& [bit, word] : named)
        if ((bits & bit) != 0) words += (words.empty() ? "" : ", ") + std::string(word);
    return words.empty() ? text : text + " (" + words + ")";
}

}  // namespace

std::string AttributeLabel(const TAtaAttribute& attribute) {
    for (const TNamed& named : Names)
        if (named.id == attribute.id) return std::string(named.label);
    // The table wins over the name in the data, which serves only unlisted ids; with no name
    // either, id 231 becomes "#231".
    return attribute.name.empty() ? "#" + std::to_string(attribute.id) : attribute.name;
}

std::vector<THealthFigure> KeyFigures(const THealthData& data) {
    std::vector<THealthFigure> figures;
    // The presence of the NVMe block alone selects the branch, so ATA attributes are not consulted
    // for such a device.
    if (data.nvme) {
        const TNvmeHealth& nvme = *data.nvme;
        figures.push_back({std::string(texts::FigureCriticalWarning), CriticalWarningText(nvme.criticalWarning)});
        // The spare is shown against its threshold in one text, so the figure is left out unless
        // both are known.
        if (nvme.availableSpare && nvme.availableSpareThreshold)
            figures.push_back({std::string(texts::FigureSpare),
                               FormatText(texts::FigureSpareValue, {Number(*nvme.availableSpare),
                                                                    Number(*nvme.availableSpareThreshold)})});
        AddIf(figures, texts::FigurePercentageUsed, Widened(nvme.percentageUsed), texts::FigurePercentValue);
        AddIf(figures, texts::FigureMediaErrors, nvme.mediaErrors);
        AddIf(figures, texts::FigureUnsafeShutdowns, nvme.unsafeShutdowns);
        AddIf(figures, texts::FigureErrorLogEntries, nvme.errorLogEntries);
    } else {
        AddIf(figures, texts::FigureReallocated, Raw(data, attribute::Reallocated));
        AddIf(figures, texts::FigurePending, Raw(data, attribute::Pending));
        AddIf(figures, texts::FigureUncorrectable, Raw(data, attribute::Uncorrectable));
        AddIf(figures, texts::FigureReallocationEvents, Raw(data, attribute::ReallocationEvents));
        AddIf(figures, texts::FigureCrcErrors, Raw(data, attribute::CrcErrors));
        // Wear comes from WearPercent rather than from a single attribute, and takes the same
        // label as the NVMe percentage used.
        if (const std::optional<int> wear = WearPercent(data))
            AddIf(figures, texts::FigurePercentageUsed, *wear, texts::FigurePercentValue);
    }
    AddIf(figures, texts::FigurePowerOnHours, data.powerOnHours);
    AddIf(figures, texts::FigurePowerCycles, data.powerCycles);
    AddIf(figures, texts::FigureTemperature, Widened(data.temperature), texts::FigureTemperatureValue);
    return figures;
}

}  // namespace engine::health
