// The helps of the variables that have one: the universal variables, whose
// help explains the HART meaning of the value, and the host's refresh
// settings.
#pragma once

#include "text/tagged_text.h"

// Laid out by hand as tables; the formatter would break their rows.
// clang-format off
namespace items::variables::helps {

using text::crlf;
using text::de;
using text::fr;
using text::kt;
using text::TaggedText;

// Holds three sections: untagged English, then fr and de, each starting after its tag argument.
// Adjacent literals with no comma between them merge into one literal, so each language here is a
// single piece.
inline constexpr TaggedText response_code{
    "Command Specific Response Code- Data that is returned in the Field Device response, that"
    " indicates the relative success of the Command sent in the Host request. This information"
    " may relate to the Data of the Host request or to the command itself.",
    fr,
    "Code de réponse spécifique à la commande- Donnée renvoyée dans la réponse de l'instrument"
    " de terrain, qui indique le succès relatif de la commande envoyée dans la requête de"
    " l'hôte. Cette information peut concerner les données de la requête de l'hôte ou la"
    " commande elle-même.",
    de,
    "Befehlsspezifischer Antwortcode- Daten in der Antwort des Feldgeräts, die den relativen"
    " Erfolg des in der Anfrage des Hosts gesendeten Befehls anzeigen. Diese Information kann"
    " sich auf die Daten der Anfrage oder auf den Befehl selbst beziehen."};

// Four sections in the order untagged, fr, de, kt. Each continuation literal starts with a space
// because merged literals are joined with no separator; without it the last word of one literal
// would run into the first word of the next.
inline constexpr TaggedText comm_status{
    "Communications Error Summary- The Field Device has detected the following error condition"
    " while attempting to receive the Host request. Therefore the Command was not accepted,"
    " and the Host request caused no change to occur in the Field Device.",
    fr,
    "Résumé des erreurs de communication- L'instrument de terrain a détecté l'erreur suivante"
    " en recevant la requête de l'hôte. La commande n'a donc pas été acceptée, et la requête"
    " de l'hôte n'a provoqué aucun changement dans l'instrument de terrain.",
    de,
    "Zusammenfassung der Kommunikationsfehler- Das Feldgerät hat beim Empfang der Anfrage des"
    " Hosts den folgenden Fehler erkannt. Der Befehl wurde daher nicht angenommen, und die"
    " Anfrage des Hosts hat im Feldgerät keine Änderung bewirkt.",
    kt,
    "tuusinnera-no gaiyou - fwi-rudodebaisuha hosutokarano rikuesutowo zyusinntyuuni tugino"
    " era-wo kennsyutusimasita. sitagatte komanndoha uketukerarezu, hosutono rikuesutoniyoru"
    " fwi-rudodebaisuno hennkouha arimasenn."};

// Same four-section order as comm_status. The slashes in each section are ordinary characters
// inside the literal, not separators: only the commas between literals and tags split the
// initializer into pieces.
inline constexpr TaggedText device_status{
    "Field Device Status- Data indicating that the Field Device has detected condition(s) in"
    " the Field Device relating to: its hardware / the validity of a variable / its operating"
    " status / an internal process.",
    fr,
    "État de l'instrument de terrain- Données indiquant que l'instrument de terrain a détecté"
    " une ou plusieurs conditions concernant: son matériel / la validité d'une variable / son"
    " état de fonctionnement / un processus interne.",
    de,
    "Feldgerätestatus- Daten, die anzeigen, dass das Feldgerät Zustände erkannt hat, die sich"
    " beziehen auf: seine Hardware / die Gültigkeit einer Variablen / seinen Betriebszustand /"
    " einen internen Prozess.",
    kt,
    "fwi-rudodebaisu sute-tasu - fwi-rudodebaisuga tugini kannsuru zyoutaiwo"
    " kennsyutusitakotowo simesu de-tadesu: ha-dowhea / hennsuuno yuukousei / dousazyoutai /"
    " naibu purosesu."};

// As an inline variable in a header, every file that includes it shares one definition. Because it
// is constexpr, the whole text is built at compile time, so TaggedText's constructor must accept
// these literals and tags as constant expressions.
inline constexpr TaggedText manufacturer_id{
    "Manufacturer Identification Code- References a specific manufacturer, which is usually a"
    " company name, that is responsible for the manufacture of this Field Device.",
    fr,
    "Code d'identification du fabricant- Désigne le fabricant, généralement un nom de société,"
    " responsable de la fabrication de cet instrument de terrain.",
    de,
    "Herstellerkennung- Bezeichnet den Hersteller, meist einen Firmennamen, der für die"
    " Herstellung dieses Feldgeräts verantwortlich ist.",
    kt,
    "me-ka- sikibetu ko-do - kono fwi-rudodebaisuno seizouni sekininnwo motu me-ka-(tuuzyouha"
    " kaisyamei)wo simesimasu."};

// Untagged, fr, de and kt sections, each one merged literal. The text describes the model number
// as unique only within one manufacturer, which makes it the partner of manufacturer_id above.
inline constexpr TaggedText device_type{
    "Model- References the type of Field Device, usually an advertised model number, that is"
    " unique to a single manufacturer.",
    fr,
    "Modèle- Désigne le type d'instrument de terrain, généralement un numéro de modèle"
    " commercial, propre à un seul fabricant.",
    de,
    "Modell- Bezeichnet den Typ des Feldgeräts, meist eine veröffentlichte Modellnummer, die"
    " innerhalb eines Herstellers eindeutig ist.",
    kt,
    "moderu - fwi-rudodebaisuno taipu(tuuzyouha katarogunimo noltuteiru moderu banngou)wo"
    " simesimasu. me-ka-gotoni yuiitudesu."};

// Help for the number of preambles the device requires in a host request. response_preambles
// further down covers the preambles in the device's replies and uses the same four-section layout.
inline constexpr TaggedText request_preambles{
    "Number of Request Preambles- Number of Preambles required from the Host request by the"
    " Field Device.",
    fr,
    "Nombre de préambules de requête- Nombre de préambules que l'instrument de terrain exige"
    " dans la requête de l'hôte.",
    de,
    "Anzahl der Anfrage-Präambeln- Anzahl der Präambeln, die das Feldgerät in der Anfrage des"
    " Hosts benötigt.",
    kt,
    "rikuesuto puriannburusuu - fwi-rudodebaisuga hosutono rikuesutoni hituyoutosuru"
    " puriannburuno kazudesu."};

// First of the three revision helps, with transmitter_revision and software_revision following it.
// Each names the description or firmware level that the device conforms to, in the untagged, fr,
// de, kt order.
inline constexpr TaggedText universal_revision{
    "Universal Revision- Revision of the Universal Device Description, that the Field Device"
    " conforms to.",
    fr,
    "Indice universel- Indice de la description d'appareil universelle à laquelle l'instrument"
    " de terrain est conforme.",
    de,
    "Universal-Revision- Revision der universellen Gerätebeschreibung, der das Feldgerät"
    " entspricht.",
    kt,
    "yuniba-saru rebizyonn - fwi-rudodebaisuga zyunnkyosuru yuniba-saru debaisu"
    " dhisukuripusyonnno rebizyonndesu."};

// The constant is named transmitter_revision, but its text calls the value the Field Device
// Revision: the revision of the device-specific description, as opposed to the universal one
// above.
inline constexpr TaggedText transmitter_revision{
    "Field Device Revision- Revision of the Field Device Specific Device Description, that the"
    " Field Device conforms to.",
    fr,
    "Indice de l'instrument de terrain- Indice de la description d'appareil spécifique à"
    " laquelle l'instrument de terrain est conforme.",
    de,
    "Feldgeräte-Revision- Revision der gerätespezifischen Gerätebeschreibung, der das"
    " Feldgerät entspricht.",
    kt,
    "fwi-rudodebaisu rebizyonn - fwi-rudodebaisuga zyunnkyosuru debaisu koyuuno debaisu"
    " dhisukuripusyonnno rebizyonndesu."};

// Covers the software or firmware embedded in the device, while hardware_revision just below
// covers the electronics. Both keep the untagged, fr, de, kt order.
inline constexpr TaggedText software_revision{
    "Field Device Software Revision- This revision corresponds to the software or firmware,"
    " that is embedded in the Field Device.",
    fr,
    "Indice logiciel de l'instrument de terrain- Cet indice correspond au logiciel ou au"
    " micrologiciel intégré dans l'instrument de terrain.",
    de,
    "Software-Revision des Feldgeräts- Diese Revision entspricht der im Feldgerät"
    " eingebetteten Software oder Firmware.",
    kt,
    "fwi-rudodebaisu sohutowhea rebizyonn - fwi-rudodebaisuni kumikomareta sohutowhea mataha"
    " fwa-muwheano rebizyonndesu."};

// The shortest of the revision helps. Its fr, de and kt sections are each a single one-line
// literal, so no continuation literal needs a leading space.
inline constexpr TaggedText hardware_revision{
    "Hardware Revision- Revision that corresponds to the electronics hardware of the Field"
    " Device.",
    fr,
    "Indice matériel- Indice correspondant au matériel électronique de l'instrument de terrain.",
    de,
    "Hardware-Revision- Revision der Elektronik-Hardware des Feldgeräts.",
    kt,
    "ha-dowhea rebizyonn - fwi-rudodebaisuno dennsi ha-dowheano rebizyonndesu."};

// Four sections. Every language describes the physical layer behind the HART communication port.
// In the kt piece, the `.b.` and `.e.` around HART are plain characters of the literal as far as
// this header is concerned.
inline constexpr TaggedText physical_signaling_code{
    "Physical Signaling Code- The Physical Signaling Code describes the type of Physical Layer"
    " that has been implemented in the hardware that is responsible for the HART Communication"
    " port.",
    fr,
    "Code de signalisation physique- Ce code décrit le type de couche physique mis en oeuvre"
    " dans le matériel responsable du port de communication HART.",
    de,
    "Code der physikalischen Signalisierung- Dieser Code beschreibt den Typ der physikalischen"
    " Schicht, die in der Hardware der HART-Kommunikationsschnittstelle implementiert ist.",
    kt,
    "fwizikaru sigunaru ko-do - .b.HART .e.tuusinnpo-towo tanntousuru ha-dowheani zissousareta"
    " buturisouno taipuwo simesimasu."};

// The initializer ends after the de section, so this constant holds only untagged, fr and de
// pieces, like response_code. Every other universal help from comm_status on also carries a kt
// piece.
inline constexpr TaggedText device_flags{
    "Field Device Flags- Describes special features of the Field Device that affect the Data"
    " Link Layer.",
    fr,
    "Fanions de l'instrument de terrain- Décrivent des caractéristiques particulières de"
    " l'instrument de terrain qui concernent la couche liaison de données.",
    de,
    "Feldgerätekennzeichen- Beschreiben besondere Eigenschaften des Feldgeräts, welche die"
    " Sicherungsschicht betreffen."};

// Its text states that the identifier is unique only together with manufacturer_id and
// device_type, and that the host user therefore cannot change it. The four sections follow the
// untagged, fr, de, kt order.
inline constexpr TaggedText device_id{
    "Field Device Identification- Uniquely identifies the Field Device when combined with the"
    " Manufacturer Identification and Device Type. Therefore, this variable cannot be modified"
    " by the Host user.",
    fr,
    "Identification de l'instrument de terrain- Identifie de manière unique l'instrument de"
    " terrain, avec le code du fabricant et le type d'appareil. Cette variable ne peut donc"
    " pas être modifiée par l'utilisateur de l'hôte.",
    de,
    "Feldgerätekennung- Kennzeichnet das Feldgerät zusammen mit Herstellerkennung und"
    " Gerätetyp eindeutig. Diese Variable kann daher vom Benutzer des Hosts nicht geändert"
    " werden.",
    kt,
    "fwi-rudodebaisu .b.ID.e. - me-ka- sikibetu ko-doto debaisu taiputo kumiawasete"
    " fwi-rudodebaisuwo yuiituni sikibetusimasu. sitagatte hosutono yu-za-ha kono hennsuuwo"
    " hennkoudekimasenn."};

// Four sections. Each language names two settings the address controls, multidrop mode and fixed
// mode of analog output 1, listed in one sentence after a colon.
inline constexpr TaggedText polling_address{
    "Polling Address- Address used by the Host to identify a Field Device, and changeable by"
    " the User to control: the Multidrop Mode for Analog Output 1), and the Analog Output"
    " Fixed Mode of Analog Output 1).",
    fr,
    "Adresse d'interrogation- Adresse utilisée par l'hôte pour identifier un instrument de"
    " terrain, modifiable par l'utilisateur pour commander: le mode multipoint de la sortie"
    " analogique 1), et le mode fixe de la sortie analogique 1).",
    de,
    "Aufrufadresse- Adresse, mit welcher der Host ein Feldgerät anspricht, vom Benutzer"
    " änderbar zur Steuerung von: Multidrop-Betrieb des Analogausgangs 1) und Festwert-Betrieb"
    " des Analogausgangs 1).",
    kt,
    "po-ringu adoresu - hosutoga fwi-rudodebaisuwo sikibetusurutameno adoresudesu. yu-za-ha"
    " korewo hennkousite tugiwo seigyodekimasu: anarogusyuturyoku1)no marutidoroltupu mo-do,"
    " anarogusyuturyoku1)no koteisyuturyoku mo-do."};

// The longest universal help: each section is four or five merged literals. The final sentence in
// every language notes that the tag also serves as a data link layer address.
inline constexpr TaggedText tag{
    "Tag- Text that is associated with the Field Device installation. This text can be used by"
    " the user in any way. A recommended use is as a unique label to a plant that correlates"
    " to a Field Device label: a plant drawing, or on a Control System. This variable is also"
    " used as a type of data link layer address handle.",
    fr,
    "Repère- Texte associé à l'installation de l'instrument de terrain. L'utilisateur peut"
    " l'employer librement. Il est recommandé de l'utiliser comme repère unique dans l'usine,"
    " correspondant au repère de l'instrument de terrain: sur un plan de l'installation ou"
    " dans un système de conduite. Cette variable sert aussi d'adresse dans la couche liaison"
    " de données.",
    de,
    "Messstellenkennzeichen- Text, der der Einbaustelle des Feldgeräts zugeordnet ist. Der"
    " Benutzer kann ihn beliebig verwenden. Empfohlen wird eine in der Anlage eindeutige"
    " Kennzeichnung, die der Kennzeichnung des Feldgeräts entspricht: in einem Anlagenplan"
    " oder in einem Leitsystem. Diese Variable dient auch als Adresse der Sicherungsschicht.",
    kt,
    "tagu - fwi-rudodebaisuno seltutibasyoni kannrennsuru tekisutodesu. yu-za-ha ziyuuni"
    " siyoudekimasu. puranntonaide yuiitunaraberutosite fwi-rudodebaisuno raberuto taiousaseru"
    " siyouhouwo suisyousimasu: puranntono zumenn, mataha seigyosisutemuzyou. kono hennsuuha"
    " de-tarinnkusouno adoresutositemo siyousaremasu."};

// message, descriptor and date share nearly the same free-use wording in all four sections. This
// is the only one of the three that leaves out "specific" in the sentence about recommended use.
inline constexpr TaggedText message{
    "Message- Text that is associated with the Field Device. This text can be used by the user"
    " in any way. There is no recommended use.",
    fr,
    "Message- Texte associé à l'instrument de terrain. L'utilisateur peut l'employer"
    " librement. Il n'y a pas d'utilisation recommandée.",
    de,
    "Nachricht- Text, der dem Feldgerät zugeordnet ist. Der Benutzer kann ihn beliebig"
    " verwenden. Es gibt keine empfohlene Verwendung.",
    kt,
    "meltuse-zi - fwi-rudodebaisuni kannrennsuru tekisutodesu. yu-za-ha ziyuuni siyoudekimasu."
    " suisyousareru siyouhouha arimasenn."};

// Matches message except for the word "specific" (particulière, besondere) in the last sentence of
// every section.
inline constexpr TaggedText descriptor{
    "Descriptor- Text that is associated with the Field Device. This text can be used by the"
    " user in any way. There is no specific recommended use.",
    fr,
    "Descripteur- Texte associé à l'instrument de terrain. L'utilisateur peut l'employer"
    " librement. Il n'y a pas d'utilisation particulière recommandée.",
    de,
    "Beschreibung- Text, der dem Feldgerät zugeordnet ist. Der Benutzer kann ihn beliebig"
    " verwenden. Es gibt keine besondere empfohlene Verwendung.",
    kt,
    "kizyutu - fwi-rudodebaisuni kannrennsuru tekisutodesu. yu-za-ha ziyuuni siyoudekimasu."
    " tokuni suisyousareru siyouhouha arimasenn."};

// Uses the same free-use sentences as descriptor but describes a Gregorian calendar date. Its fr
// section is spread over three merged literals, where most other fr sections use two.
inline constexpr TaggedText date{
    "Date- Gregorian calendar date that is stored in the Field Device. This date can be used"
    " by the user in any way. There is no specific recommended use.",
    fr,
    "Date- Date du calendrier grégorien enregistrée dans l'instrument de terrain."
    " L'utilisateur peut l'employer librement. Il n'y a pas d'utilisation particulière"
    " recommandée.",
    de,
    "Datum- Im Feldgerät gespeichertes Datum des gregorianischen Kalenders. Der Benutzer kann"
    " es beliebig verwenden. Es gibt keine besondere empfohlene Verwendung.",
    kt,
    "hiduke - fwi-rudodebaisuni kirokusareta seirekino hidukedesu. yu-za-ha ziyuuni"
    " siyoudekimasu. tokuni suisyousareru siyouhouha arimasenn."};

// The French and German sections are stored in two pieces each.
inline constexpr TaggedText write_protect{
    "Write Protect Mode- Indicates whether variables can be written to the Field Device, or"
    " whether commands that cause actions, to be performed in the Field Device, can or cannot"
    " occur. Depending on the Field Device, this is a mode that is controllable by the user,"
    " either via the Field Device hardware or the HART Protocol.",
    fr,
    "Mode de protection en écriture- Indique si des variables peuvent être écrites dans"
    " l'instrument de terrain, ou si des commandes qui déclenchent des actions dans"
    " l'instrument de terrain peuvent être exécutées ou non.",
    " Selon l'instrument de terrain, ce mode peut être commandé par l'utilisateur, soit par le"
    " matériel de l'instrument de terrain, soit par le protocole HART.",
    de,
    "Schreibschutz- Zeigt an, ob Variablen in das Feldgerät geschrieben werden können und ob"
    " Befehle, die Aktionen im Feldgerät auslösen, ausgeführt werden können oder nicht.",
    " Je nach Feldgerät kann der Benutzer diese Betriebsart über die Hardware des Feldgeräts"
    " oder über das HART-Protokoll steuern.",
    kt,
    "kakikomikinnsi mo-do - fwi-rudodebaisuni hennsuuwo kakikomerukadouka, mataha"
    " fwi-rudodebaisude dousawo zikkousuru komanndoga zikkoudekirukadoukawo simesimasu."
    " fwi-rudodebaisuniyoltuteha, yu-za-ga fwi-rudodebaisuno ha-dowhea mataha .b.HART"
    " .e.purotokoruniyoltute seigyodekiru mo-dodesu."};

// Names the distributing company, just as manufacturer_id names the manufacturing one. Four
// sections in the usual untagged, fr, de, kt order.
inline constexpr TaggedText private_label_distributor{
    "Private Label Distributor- References the company that is responsible for the"
    " distribution of this Field Device to customers.",
    fr,
    "Distributeur- Désigne la société responsable de la distribution de cet instrument de"
    " terrain aux clients.",
    de,
    "Vertreiber- Bezeichnet die Firma, die für den Vertrieb dieses Feldgeräts an Kunden"
    " verantwortlich ist.",
    kt,
    "dhisutoribyu-ta- - kono fwi-rudodebaisuwo kokyakuni hannbaisuru sekininnwo motu kaisyawo"
    " simesimasu."};

// The de section is a single one-line literal, while the untagged and fr sections each merge two
// literals. Either way, every language ends up as one piece.
inline constexpr TaggedText final_assembly_number{
    "Final Assembly Number- Number that is used for identification purposes, and is associated"
    " with the overall Field Device.",
    fr,
    "Numéro d'ensemble final- Numéro utilisé à des fins d'identification, associé à l'ensemble"
    " de l'instrument de terrain.",
    de,
    "Werknummer- Nummer zur Identifikation, die dem gesamten Feldgerät zugeordnet ist.",
    kt,
    "seizoubanngou - fwi-rudodebaisu zenntaini tukerareta sikibetuyouno banngoudesu."};

// The suffix counts from 0 and the text counts from 1: this constant carries the help for Status
// Byte 1 in every section.
inline constexpr TaggedText xmtr_specific_status_0{
    "Field Device Specific Status Byte 1- Data that has Field Device status information"
    " relating to: failures / warnings / status of process's.",
    fr,
    "Octet d'état spécifique 1 de l'instrument de terrain- Données d'état de l'instrument de"
    " terrain concernant: les défaillances / les avertissements / l'état des processus.",
    de,
    "Gerätespezifisches Statusbyte 1- Statusinformationen des Feldgeräts zu: Ausfällen /"
    " Warnungen / Prozesszuständen.",
    kt,
    "fwi-rudodebaisu koyuu sute-tasu baito 1 - tugini kannsuru fwi-rudodebaisuno sute-tasu"
    " zyouhoudesu: kosyou / keikoku / purosesuno zyoutai."};

// Holds the help for Status Byte 2. Apart from that number, all four sections match
// xmtr_specific_status_0 word for word.
inline constexpr TaggedText xmtr_specific_status_1{
    "Field Device Specific Status Byte 2- Data that has Field Device status information"
    " relating to: failures / warnings / status of process's.",
    fr,
    "Octet d'état spécifique 2 de l'instrument de terrain- Données d'état de l'instrument de"
    " terrain concernant: les défaillances / les avertissements / l'état des processus.",
    de,
    "Gerätespezifisches Statusbyte 2- Statusinformationen des Feldgeräts zu: Ausfällen /"
    " Warnungen / Prozesszuständen.",
    kt,
    "fwi-rudodebaisu koyuu sute-tasu baito 2 - tugini kannsuru fwi-rudodebaisuno sute-tasu"
    " zyouhoudesu: kosyou / keikoku / purosesuno zyoutai."};

// Covers the preambles the device sends in its responses, the counterpart of request_preambles,
// which covers those it requires in requests.
inline constexpr TaggedText response_preambles{
    "Number of Response Preambles- Number of Preambles to be sent in the response message from"
    " the Field Device to the Host.",
    fr,
    "Nombre de préambules de réponse- Nombre de préambules envoyés dans le message de réponse"
    " de l'instrument de terrain vers l'hôte.",
    de,
    "Anzahl der Antwort-Präambeln- Anzahl der Präambeln, die das Feldgerät in der Antwort an"
    " den Host sendet.",
    kt,
    "resuponnsu puriannburusuu - fwi-rudodebaisukara hosutoheno outou meltuse-zide sousinnsuru"
    " puriannburuno kazudesu."};

// Named for the burst command number, but its text presents the value as the Burst Option, which
// selects the variables sent while burst mode is on. burst_mode_select below covers the switch
// itself.
inline constexpr TaggedText burst_command_number{
    "Burst Option- Selects the variable(s) that will be Bursted if Burst Mode is enabled.",
    fr,
    "Option rafale- Sélectionne la ou les variables émises en rafale lorsque le mode rafale"
    " est activé.",
    de,
    "Burst-Option- Wählt die Variable(n), die bei eingeschaltetem Burst-Betrieb gesendet"
    " werden.",
    kt,
    "ba-suto opusyonn - ba-sutomo-doga yuukounotokini ba-suto sousinnsuru hennsuuwo"
    " senntakusimasu."};

// Four sections. Each explains that once burst is enabled, the device sends HART messages on the
// link without individual host requests. The kt piece again has `.b.` and `.e.` characters around
// HART.
inline constexpr TaggedText burst_mode_select{
    "Burst Mode Select- Selects the mode for the Burst Mode functionality. If Burst is enabled"
    " the Field Device will generate HART messages on the Link without individual requests"
    " from the Host.",
    fr,
    "Sélection du mode rafale- Sélectionne le mode de la fonction rafale. Si la rafale est"
    " activée, l'instrument de terrain émet des messages HART sur la liaison sans requête"
    " individuelle de l'hôte.",
    de,
    "Auswahl Burst-Betrieb- Wählt die Betriebsart der Burst-Funktion. Ist Burst eingeschaltet,"
    " sendet das Feldgerät HART-Nachrichten auf der Leitung ohne einzelne Anfragen des Hosts.",
    kt,
    "ba-sutomo-do senntaku - ba-suto kinouno mo-dowo senntakusimasu. ba-sutoga yuukounobaai,"
    " fwi-rudodebaisuha hosutokarano kobetuno rikuesutonasini rinnkuzyouni .b.HART"
    " .e.meltuse-ziwo seiseisimasu."};

// One of the host's refresh settings rather than a universal variable. It has only two pieces, the
// lowercase English text and a de section, with the tag on the same line as the first piece.
inline constexpr TaggedText dynamic_refresh_interval{
    "timer interval for refresh of dynamic parameters", de,
    "Zeitintervall für die Aktualisierung dynamischer Parameter"};

// Matches dynamic_refresh_interval word for word except for static and statischer. It is likewise
// two pieces separated by the de tag.
inline constexpr TaggedText static_refresh_interval{
    "timer interval for refresh of static parameters", de,
    "Zeitintervall für die Aktualisierung statischer Parameter"};

// Five lines; the German section begins inside the third.
inline constexpr TaggedText refresh_on_connect{
    "Sets the behavior for the connect.", crlf,
    "If refresh is switched off, data that was loaded from the device in a previous session is not loaded from "
    "the device again. Update of the data is then dependend only from the refresh intervalls.", crlf,
    "If refresh is switched on, all data will be loaded from the device.", de,
    "Legt das Verhalten während eines Verbindungsaufbaus fest.", crlf,
    "Wird die Aktualisierung ausgeschaltet, werden die zuletzt gelesenen Daten weiter verwendet. Die "
    "Aktualiserung der Daten ist dann abhängig von der Einstellung der Aktualisierungsintervalle.", crlf,
    "Wird die Aktualisierung eingeschaltet, werden alle benötigten Daten direkt vom Gerät neu geladen."};

}  // namespace items::variables::helps
// clang-format on
