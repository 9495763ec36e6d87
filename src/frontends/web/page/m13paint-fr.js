// SPDX-License-Identifier: MIT
// The page's words in French, loaded only by a browser that asks for French
// before English: each of the page's English words (as its scripts and
// index.html say them) and its French, with the same {0}, {1} in both. A
// test holds this table to the words the page has.
'use strict';

// An installed French page: the manifest's words in French too.
document.querySelector('link[rel=manifest]').href = 'manifest-fr.webmanifest';

window.m13paintFrench = {
  'A small 256-colour paint program for a 320 x 200 screen, driven by the mouse and three keys':
    'Un petit programme de dessin en 256 couleurs pour un écran de 320 x 200, mené à la souris et par trois touches',
  'Next tool': 'Outil suivant',
  'Clear': 'Effacer',
  'Quit': 'Quitter',
  'Space': 'Espace',
  'Enter': 'Entrée',
  'Esc': 'Échap',
  'Undo': 'Annuler',
  'Redo': 'Rétablir',
  'Fullscreen': 'Plein écran',
  'Save picture': 'Enregistrer l\'image',
  'Download session': 'Télécharger la session',
  'Share': 'Partager',
  'Go live': 'En direct',
  'Stop live': 'Arrêter le direct',
  'Keep a copy': 'Garder une copie',
  'Open…': 'Ouvrir…',
  'or drop a session on the page': 'ou déposez une session sur la page',
  'Stop': 'Arrêter',
  'The link to this drawing': 'Le lien vers ce dessin',
  'Continue': 'Continuer',
  'Continue a copy': 'Continuer une copie',
  'New drawing': 'Nouveau dessin',
  'End': 'Terminer',
  'Keep drawing': 'Continuer à dessiner',
  'Download the session': 'Télécharger la session',
  'Reload': 'Recharger',
  'OK': 'OK',
  'the picture': 'l\'image',
  'The picture': 'L\'image',
  'Tool: {0}': 'Outil : {0}',
  'Random points': 'Tracé aléatoire de points',
  'Random lines': 'Dessin aléatoire de lignes',
  'Random circles': 'Dessin aléatoire de cercles',
  'Random discs': 'Dessin aléatoire de disques',
  'Random rectangles': 'Dessin aléatoire de rectangles',
  'Random filled rectangles': 'Dessin aléatoire de rectangles pleins',
  'Eraser': 'Gomme',
  'Point': 'Tracé de point',
  'Line': 'Dessin de ligne',
  'Circle': 'Dessin de cercle',
  'Disc': 'Dessin de disque',
  'Rectangle': 'Dessin de rectangle',
  'Filled rectangle': 'Dessin de rectangle plein',
  'Replaying {0}': 'Relecture {0}',
  'Replaying {0}: {1}. Tap to take over.': 'Relecture de {0} : {1}. Touchez pour prendre la main.',
  'the file': 'le fichier',
  'the kept drawing': 'le dessin gardé',
  'the shared drawing': 'le dessin partagé',
  'the live drawing': 'le dessin en direct',
  'a copy of the kept drawing': 'une copie du dessin gardé',
  'm13paint: the program is not loaded yet': 'm13paint : le programme n\'est pas encore chargé',
  'm13paint: {0}: not a recording or a picture with a session':
    'm13paint : {0} : ni un enregistrement ni une image avec sa session',
  '{0}: this picture carries no drawing\'s session: m13paint goes on only with pictures it saved.': '{0} : cette image ne porte la session d\'aucun dessin : m13paint ne continue que les images qu\'il a enregistrées.',
  '{0} is not a drawing\'s session: m13paint opens the sessions it recorded (.m13s, .m13s.gz) and the pictures it saved (.png).': '{0} n\'est pas la session d\'un dessin : m13paint ouvre les sessions qu\'il a enregistrées (.m13s, .m13s.gz) et les images qu\'il a enregistrées (.png).',
  'm13paint: cannot replay {0}: {1}': 'm13paint : impossible de rejouer {0} : {1}',
  'm13paint: cannot go on with {0}: {1}': 'm13paint : impossible de continuer {0} : {1}',
  'm13paint: cannot go live: {0}': 'm13paint : impossible de passer en direct : {0}',
  'm13paint could not start: {0}': 'm13paint n\'a pas pu démarrer : {0}',
  'm13paint could not be loaded: {0}': 'm13paint n\'a pas pu être chargé : {0}',
  'm13paint: this drawing cannot be kept in this browser ({0}); it goes on unkept':
    'm13paint : ce dessin ne peut pas être gardé dans ce navigateur ({0}) ; il continue sans être gardé',
  'm13paint has ended. The drawing is kept.': 'm13paint est terminé. Le dessin est gardé.',
  'm13paint has ended (exit status {0}). The drawing is kept.':
    'm13paint est terminé (code de sortie {0}). Le dessin est gardé.',
  'it is not on this page\'s server': 'il n\'est pas sur le serveur de cette page',
  'it could not be fetched': 'il n\'a pas pu être téléchargé',
  'it could not be read': 'il n\'a pas pu être lu',
  'the server answered {0}': 'le serveur a répondu {0}',
  'it is larger than {0} MiB, the most read of a recording':
    'il dépasse {0} Mio, le plus qui soit lu d\'un enregistrement',
  'it is damaged: not a whole gzip file': 'il est abîmé : pas un fichier gzip entier',
  'it is damaged: not a whole compressed session': 'il est abîmé : pas une session compressée entière',
  'it is damaged: not base64url': 'il est abîmé : pas du base64url',
  'it is damaged: not a whole compact session': 'il est abîmé : pas une session compacte entière',
  'it is of another version of the page ({0})': 'il vient d\'une autre version de la page ({0})',
  'it is no longer kept': 'il n\'est plus gardé',
  'this browser keeps nothing': 'ce navigateur ne garde rien',
  'the write was aborted': 'l\'écriture a été interrompue',
  'another tab holds an older version open': 'un autre onglet garde une version plus ancienne ouverte',
  ' One kept drawing could not be read; it is passed over.':
    ' Un dessin gardé n\'a pas pu être lu ; il est laissé de côté.',
  ' {0} kept drawings could not be read; they are passed over.':
    ' {0} dessins gardés n\'ont pas pu être lus ; ils sont laissés de côté.',
  'Start a new drawing?{0}': 'Commencer un nouveau dessin ?{0}',
  'Go on with your last drawing, or start a new one? One drawing is kept in this browser; pick one to go on with it.{0}{1}':
    'Continuer votre dernier dessin, ou en commencer un nouveau ? Un dessin est gardé dans ce navigateur ; choisissez-le pour le continuer.{0}{1}',
  'Go on with your last drawing, or start a new one? Your last {0} drawings are kept in this browser; pick one to go on with it.{1}{2}':
    'Continuer votre dernier dessin, ou en commencer un nouveau ? Vos {0} derniers dessins sont gardés dans ce navigateur ; choisissez-en un pour le continuer.{1}{2}',
  ' The last one is open in another tab.': ' Le dernier est ouvert dans un autre onglet.',
  'This drawing is open in another tab, which keeps it as you draw there. Go on here with a copy of it? Both are then kept.':
    'Ce dessin est ouvert dans un autre onglet, qui le garde à mesure que vous y dessinez. En continuer ici une copie ? Les deux sont alors gardés.',
  '{0} (open in another tab)': '{0} (ouvert dans un autre onglet)',
  '{0} (left open)': '{0} (laissé ouvert)',
  'Name this drawing': 'Nommer ce dessin',
  'Remove': 'Supprimer', 'Remove it for good? Tap again': 'Le supprimer pour de bon ? Touchez encore',
  'It is open in another tab: close that first.': 'Il est ouvert dans un autre onglet : fermez-le d\'abord.',
  'End m13paint? Your drawing is kept: you can go on with it later.':
    'Quitter m13paint ? Votre dessin est gardé : vous pourrez le continuer plus tard.',
  'This drawing is too long for a link ({0} characters; browsers take {1}). Download the session instead, and send the file.':
    'Ce dessin est trop long pour un lien ({0} caractères ; les navigateurs en prennent {1}). Téléchargez plutôt la session, et envoyez le fichier.',
  'The link is copied: whoever opens it sees this drawing replayed, and draws on.':
    'Le lien est copié : qui l\'ouvre voit ce dessin rejoué, et dessine à la suite.',
  'The link: whoever opens it sees this drawing replayed, and draws on.':
    'Le lien : qui l\'ouvre voit ce dessin rejoué, et dessine à la suite.',
  '{0} could not be loaded': '{0} n\'a pas pu être chargé',
  'A new version of m13paint is ready.': 'Une nouvelle version de m13paint est prête.',
  'Live, and the link is copied: whoever opens it watches you draw as you draw. The key is in the link alone; the relay passes on what it cannot read.':
    'En direct, et le lien est copié : qui l\'ouvre vous regarde dessiner à mesure. La clé n\'est que dans le lien ; le relais transmet ce qu\'il ne peut pas lire.',
  'Live: whoever opens it watches you draw as you draw. The key is in the link alone; the relay passes on what it cannot read.':
    'En direct : qui ouvre le lien vous regarde dessiner à mesure. La clé n\'est que dans le lien ; le relais transmet ce qu\'il ne peut pas lire.',
  'Live': 'En direct',
  'Live: the relay does not answer; trying again': 'En direct : le relais ne répond pas ; nouvel essai',
  'Watching: waiting for the drawing': 'Regard : en attente du dessin',
  'Watching: the drawer is away; waiting for it': 'Regard : le dessinateur s\'est absenté ; en attente',
  'Watching live': 'Regard en direct',
  'Watching: the relay has lost the room; waiting for the drawer to come back':
    'Regard : le relais a perdu la salle ; en attente du retour du dessinateur',
  'Watching: the relay does not answer; trying again': 'Regard : le relais ne répond pas ; nouvel essai',
  'Watching: a damaged message ({0}); catching up anew': 'Regard : un message abîmé ({0}) ; rattrapage depuis le début',
  'm13paint: {0}.': 'm13paint : {0}.',
  'm13paint: {0}. The drawing so far stays here: keep a copy to go on with it.':
    'm13paint : {0}. Le dessin jusqu\'ici reste là : gardez-en une copie pour le continuer.',
  'the link is damaged: {0}': 'le lien est abîmé : {0}',
  'the drawer stopped the live drawing': 'le dessinateur a arrêté le direct',
  'the drawer has gone, and the live drawing with them': 'le dessinateur est parti, et le dessin en direct avec lui',
  'no drawing is live at this link: it has ended, or the link is wrong':
    'aucun dessin n\'est en direct à ce lien : il est fini, ou le lien est faux',
  'the relay is full: too many watch this drawing': 'le relais est plein : trop de gens regardent ce dessin',
  'the live drawing is gone: neither the relay nor the drawer came back':
    'le dessin en direct est perdu : ni le relais ni le dessinateur ne sont revenus',
  'cannot watch this live drawing: the link\'s key does not open it (a wrong key?)':
    'impossible de regarder ce dessin en direct : la clé du lien ne l\'ouvre pas (une clé fausse ?)',
  'cannot watch this live drawing: it is larger than {0} bytes':
    'impossible de regarder ce dessin en direct : il dépasse {0} octets',
  'A copy of this drawing as it stands is kept in this browser: it is among your drawings to go on with.':
    'Une copie de ce dessin tel qu\'il est est gardée dans ce navigateur : elle est parmi vos dessins à continuer.',
  'm13paint: cannot keep a copy here: {0}': 'm13paint : impossible de garder une copie ici : {0}',
  'its key is not one': 'sa clé n\'en est pas une',
  'it does not open with the link\'s key': 'la clé du lien ne l\'ouvre pas',
  'it is cut short': 'il est coupé',
  'its room is not one': 'sa salle n\'en est pas une',
  'it is not a message of a live drawing': 'ce n\'est pas un message d\'un dessin en direct',
  'a part of it is missing': 'une partie en manque',
  'it is damaged: {0}': 'il est abîmé : {0}',
  'm13paint: {0}': 'm13paint : {0}',
  'Export timelapse': 'Exporter un accéléré',
  'Export a timelapse of this drawing\'s making.': 'Exporter un accéléré de la façon dont ce dessin s\'est fait.',
  'Format': 'Format', 'Speed': 'Vitesse', '{0} times': '{0} fois', 'Export': 'Exporter',
  'This browser cannot encode video: it makes GIFs and WebPs only.': 'Ce navigateur ne sait pas coder de vidéo : il ne fait que des GIF et des WebP.',
  'Timelapse: starting': 'Accéléré : début', 'Timelapse {0}%': 'Accéléré {0} %',
  'There is no drawing to make a timelapse of yet.': 'Il n\'y a pas encore de dessin dont faire un accéléré.',
  'm13paint: the timelapse could not be made: {0}': 'm13paint : l\'accéléré n\'a pas pu être fait : {0}',
  'its worker stopped': 'son worker s\'est arrêté',
};
